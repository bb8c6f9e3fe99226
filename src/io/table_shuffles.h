#pragma once

// A 128-entry byte table on the vector unit, for the x86-64 vector loops of the UTF-8 reader
// and writer. Include it only where __x86_64__ and the compiler's target attribute are there.

#include <immintrin.h>

namespace glifon {

// The 128 entries as eight shuffle tables, looked up by a byte's low seven bits: the shuffle
// picks by the low nibble, a tree of blends by bits 4, 5 and 6 (each shifted up to the top
// bit, which is what a blend looks at).
struct TableShuffles {
  __m256i table[8];
};

// The first `tables` of the eight from 16 * tables entries (four for pick64 alone); the rest
// are left cleared.
__attribute__((target("avx2"))) inline TableShuffles loadTableShuffles(const unsigned char* entries,
                                                                       int tables = 8) {
  TableShuffles shuffles{};
  for (int g = 0; g < tables; ++g) {
    shuffles.table[g] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16 * g)));
  }
  return shuffles;
}

// The entries of the low seven bits of each byte of v.
__attribute__((target("avx2"))) inline __m256i pick128(const TableShuffles& shuffles, __m256i v) {
  const __m256i index = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
  const __m256i bit4 = _mm256_slli_epi16(v, 3);
  const __m256i bit5 = _mm256_slli_epi16(v, 2);
  const __m256i bit6 = _mm256_slli_epi16(v, 1);
  __m256i pick[4];
  for (int k = 0; k < 4; ++k) {
    pick[k] = _mm256_blendv_epi8(_mm256_shuffle_epi8(shuffles.table[2 * k], index),
                                 _mm256_shuffle_epi8(shuffles.table[2 * k + 1], index), bit4);
  }
  return _mm256_blendv_epi8(_mm256_blendv_epi8(pick[0], pick[1], bit5),
                            _mm256_blendv_epi8(pick[2], pick[3], bit5), bit6);
}

// The entries of the low six bits of each byte of v from the first 64 entries alone (the
// first four shuffle tables); a byte with its top bit set gives 0.
__attribute__((target("avx2"))) inline __m256i pick64(const TableShuffles& shuffles, __m256i v) {
  const __m256i bit4 = _mm256_slli_epi16(v, 3);
  const __m256i bit5 = _mm256_slli_epi16(v, 2);
  const __m256i pick0 = _mm256_blendv_epi8(_mm256_shuffle_epi8(shuffles.table[0], v),
                                           _mm256_shuffle_epi8(shuffles.table[1], v), bit4);
  const __m256i pick1 = _mm256_blendv_epi8(_mm256_shuffle_epi8(shuffles.table[2], v),
                                           _mm256_shuffle_epi8(shuffles.table[3], v), bit4);
  return _mm256_blendv_epi8(pick0, pick1, bit5);
}

}  // namespace glifon
