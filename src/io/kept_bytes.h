#ifndef GLIFON_IO_KEPT_BYTES_H_
#define GLIFON_IO_KEPT_BYTES_H_

// Packing the bytes of a vector that a bit mask keeps, in order, for the x86-64 vector loops
// that drop bytes from their text (the line-end rule, quoted-printable decoding, the UTF-8
// reader). Include it only where __x86_64__ and the compiler's target attribute are there.

#include <immintrin.h>

#include <cstdint>

namespace glifon {

// For every 8-bit mask of bytes kept, their positions in order, then 0x80 (a shuffle index
// that yields zero): in lanes for the first eight bytes of sixteen, in upperLanes (each
// position 8 on) for the second eight. Every row of eight stands on a multiple of eight, so
// that a row may be read as one double.
struct alignas(8) KeptByteLanes {
  unsigned char lanes[256][8];
  unsigned char upperLanes[256][8];
};

constexpr KeptByteLanes makeKeptByteLanes() {
  KeptByteLanes table{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int i = 0; i < 8; ++i) {
      if (((mask >> i) & 1) != 0) {
        table.lanes[mask][n] = static_cast<unsigned char>(i);
        table.upperLanes[mask][n] = static_cast<unsigned char>(8 + i);
        ++n;
      }
    }
    for (; n < 8; ++n) table.lanes[mask][n] = table.upperLanes[mask][n] = 0x80;
  }
  return table;
}

inline constexpr KeptByteLanes kKeptByteLanes = makeKeptByteLanes();

// The shuffle that packs the bytes of sixteen kept by the low 16 bits of keep: each half of
// eight packed on its own.
__attribute__((target("ssse3"))) inline __m128i keptLanes16(unsigned keep) {
  const __m128i low =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptByteLanes.lanes[keep & 0xFFu]));
  const __m128i high = _mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(kKeptByteLanes.upperLanes[(keep >> 8) & 0xFFu]));
  return _mm_unpacklo_epi64(low, high);
}

// The high eight bytes of v at w, in one store (no shift first). Through a type of its own that
// may stand at any address: w is seldom a multiple of eight.
inline void storeHigh8(__m128i v, unsigned char* w) {
  typedef double AnyPlaceDouble __attribute__((aligned(1), may_alias));
  *reinterpret_cast<AnyPlaceDouble*>(w) = _mm_castsi128_pd(v)[1];
}

// Writes the bytes of v kept by the low 16 bits of keep at w, eight bytes a store (so up to
// eight bytes past the kept ones are written); returns the end of the kept ones.
__attribute__((target("ssse3,popcnt"))) inline unsigned char* storeKept16(__m128i v, unsigned keep,
                                                                          unsigned char* w) {
  const __m128i packed = _mm_shuffle_epi8(v, keptLanes16(keep));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), packed);
  w += _mm_popcnt_u32(keep & 0xFFu);
  storeHigh8(packed, w);
  return w + _mm_popcnt_u32((keep >> 8) & 0xFFu);
}

// The same for the 32 bytes of v and the 32 bits of keep.
__attribute__((target("avx2,popcnt"))) inline unsigned char* storeKept32(__m256i v,
                                                                         std::uint32_t keep,
                                                                         unsigned char* w) {
  const __m256i packed =
      _mm256_shuffle_epi8(v, _mm256_set_m128i(keptLanes16(keep >> 16), keptLanes16(keep)));
  const __m128i p0 = _mm256_castsi256_si128(packed);
  const __m128i p1 = _mm256_extracti128_si256(packed, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), p0);
  w += _mm_popcnt_u32(keep & 0xFFu);
  storeHigh8(p0, w);
  w += _mm_popcnt_u32((keep >> 8) & 0xFFu);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), p1);
  w += _mm_popcnt_u32((keep >> 16) & 0xFFu);
  storeHigh8(p1, w);
  return w + _mm_popcnt_u32(keep >> 24);
}

}  // namespace glifon

#endif  // GLIFON_IO_KEPT_BYTES_H_
