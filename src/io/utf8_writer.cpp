#include "io/utf8_writer.h"

#include <cstring>

#include "io/utf8.h"

// The vector loop needs the compiler's per-function target attribute and its processor test;
// elsewhere only the plain loop exists.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "io/cpu_features.h"
#include "io/table_shuffles.h"
#define GLIFON_X86_UTF8_WRITER 1
#else
#define GLIFON_X86_UTF8_WRITER 0
#endif

namespace glifon {

Utf8ByteTable::Utf8ByteTable(const std::array<char32_t, 256>& codePoints) {
  for (int b = 0; b < 256; ++b) {
    char32_t c = codePoints[static_cast<std::size_t>(b)];
    if (c > 0xFFFF) c = kReplacementCharacter;
    unsigned char bytes[kMaxUtf8Length] = {};
    const std::size_t size = encodeUtf8(c, bytes);  // surrogates become U+FFFD here
    packed_[static_cast<std::size_t>(b)] =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(size) << 24);
    if (b < 0x80 && c != static_cast<char32_t>(b)) lowHalfIsAscii_ = false;
    if (b >= 0x80) {
      blockOffsets_[static_cast<std::size_t>(b - 0x80)] =
          c >= 0x400 && c < 0x480 ? static_cast<unsigned char>(c - 0x400) : 0x80;
    }
    if (b >= 0x80 && size == 2) {
      leadOfPairs_[static_cast<std::size_t>(b - 0x80)] = bytes[0];
      trailOfPairs_[static_cast<std::size_t>(b - 0x80)] = bytes[1];
    }
  }
}

namespace {

// One byte's UTF-8 form with one 4-byte store; the byte after the form is garbage that the
// next store overwrites (or that lies in the slack).
inline unsigned char* putOne(const Utf8ByteTable& table, unsigned char b, unsigned char* to) {
  const std::uint32_t packed = table.packed(b);
  // The stored bytes, first one first, whatever the machine's byte order.
  const unsigned char bytes[4] = {static_cast<unsigned char>(packed),
                                  static_cast<unsigned char>(packed >> 8),
                                  static_cast<unsigned char>(packed >> 16), 0};
  std::memcpy(to, bytes, 4);
  return to + (packed >> 24);
}

#if GLIFON_X86_UTF8_WRITER
// The shuffles that pack eight interleaved pairs (a byte of the text, then the second byte of
// its form) into what is written: the first byte of pair k always, the second only where bit
// k of the mask is set (the byte is in the upper half). Bytes past the packed ones are
// cleared; the next store overwrites them.
struct PairPacking {
  unsigned char shuffle[256][16];
};

constexpr PairPacking makePairPacking() {
  PairPacking packing{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      packing.shuffle[mask][n++] = static_cast<unsigned char>(2 * k);
      if ((mask >> k) & 1) packing.shuffle[mask][n++] = static_cast<unsigned char>(2 * k + 1);
    }
    while (n < 16) packing.shuffle[mask][n++] = 0x80;
  }
  return packing;
}

constexpr PairPacking kPairPacking = makePairPacking();

__attribute__((target("avx2"))) inline __m256i packingFor(unsigned lowMask, unsigned highMask) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairPacking.shuffle[lowMask]))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPairPacking.shuffle[highMask])), 1);
}

__attribute__((target("avx2,popcnt"))) inline unsigned char* storePacked(__m128i bytes,
                                                                         unsigned mask,
                                                                         unsigned char* to) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  return to + 8 + __builtin_popcount(mask);
}

// The steps of 32 bytes from *from while 32 are left; a step of ASCII and two-byte forms in
// vector registers, any other through putOne. Stores at most 16 bytes past what it writes
// (within the room: a step of 32 bytes writes at most 96).
__attribute__((target("avx2,popcnt"))) unsigned char* writeUtf8Vector(const Utf8ByteTable& table,
                                                                      const unsigned char** from,
                                                                      const unsigned char* end,
                                                                      unsigned char* to) {
  const TableShuffles offsets = loadTableShuffles(table.blockOffsets().data());
  // The offsets of C0..FF alone in the first four tables: where koi8 and windows-1251 keep
  // their letters, so most steps of such a text look up 64 entries rather than 128.
  const TableShuffles letterOffsets = loadTableShuffles(table.blockOffsets().data() + 64, 4);
  const TableShuffles leads = loadTableShuffles(table.leadOfPairs().data());
  const TableShuffles trails = loadTableShuffles(table.trailOfPairs().data());
  const unsigned char* p = *from;
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const unsigned upper = static_cast<unsigned>(_mm256_movemask_epi8(v));
    if (upper == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
      p += 32;
      to += 32;
      continue;
    }
    __m256i first, second;
    const unsigned bit6 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 1)));
    const __m256i offset = (upper & ~bit6) == 0
                               ? pick64(letterOffsets, _mm256_and_si256(v, _mm256_set1_epi8(0x3F)))
                               : pick128(offsets, v);
    if ((static_cast<unsigned>(_mm256_movemask_epi8(offset)) & upper) == 0) {
      // Letters of U+0400..U+047F alone: D0 or D1 by bit 6 of the offset, then 80 and its
      // low six bits.
      const __m256i block = _mm256_and_si256(_mm256_srli_epi16(offset, 6), _mm256_set1_epi8(1));
      first = _mm256_blendv_epi8(
          v, _mm256_add_epi8(_mm256_set1_epi8(static_cast<char>(0xD0)), block), v);
      second = _mm256_or_si256(_mm256_and_si256(offset, _mm256_set1_epi8(0x3F)),
                               _mm256_set1_epi8(static_cast<char>(0x80)));
    } else {
      const __m256i lead = pick128(leads, v);
      const unsigned noPair = static_cast<unsigned>(_mm256_movemask_epi8(
                                  _mm256_cmpeq_epi8(lead, _mm256_setzero_si256()))) &
                              upper;
      if (noPair != 0) {
        for (int k = 0; k < 32; ++k) to = putOne(table, p[k], to);
        p += 32;
        continue;
      }
      first = _mm256_blendv_epi8(v, lead, v);
      second = pick128(trails, v);
    }
    // Per 128-bit lane: the pairs of bytes 0-7 and 16-23, then of 8-15 and 24-31.
    const __m256i low = _mm256_unpacklo_epi8(first, second);
    const __m256i high = _mm256_unpackhi_epi8(first, second);
    const unsigned m0 = upper & 0xFF, m1 = (upper >> 8) & 0xFF, m2 = (upper >> 16) & 0xFF,
                   m3 = upper >> 24;
    const __m256i packedLow = _mm256_shuffle_epi8(low, packingFor(m0, m2));
    const __m256i packedHigh = _mm256_shuffle_epi8(high, packingFor(m1, m3));
    to = storePacked(_mm256_castsi256_si128(packedLow), m0, to);
    to = storePacked(_mm256_castsi256_si128(packedHigh), m1, to);
    to = storePacked(_mm256_extracti128_si256(packedLow, 1), m2, to);
    to = storePacked(_mm256_extracti128_si256(packedHigh, 1), m3, to);
    p += 32;
  }
  *from = p;
  return to;
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}
#endif  // GLIFON_X86_UTF8_WRITER

}  // namespace

unsigned char* writeUtf8(const Utf8ByteTable& table, const unsigned char* from, std::size_t count,
                         unsigned char* to) {
  const unsigned char* end = from + count;
  if (table.lowHalfIsAscii()) {
#if GLIFON_X86_UTF8_WRITER
    if (haveAvx2()) to = writeUtf8Vector(table, &from, end, to);
#endif
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (end - from >= 8) {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      if ((word & kHighBits) == 0) {
        std::memcpy(to, from, 8);
        from += 8;
        to += 8;
        continue;
      }
      // Letters and the blanks between them: no branch on the byte, every one through the
      // table.
      for (int k = 0; k < 8; ++k) to = putOne(table, from[k], to);
      from += 8;
    }
  }
  while (from != end) to = putOne(table, *from++, to);
  return to;
}

unsigned char* writeUtf8Plain(const Utf8ByteTable& table, const unsigned char* from,
                              std::size_t count, unsigned char* to) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = table.packed(from[i]);
    for (std::size_t k = 0; k < table.length(from[i]); ++k)
      *to++ = static_cast<unsigned char>(packed >> (8 * k));
  }
  return to;
}

}  // namespace glifon
