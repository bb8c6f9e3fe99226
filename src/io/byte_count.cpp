#include "io/byte_count.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "io/cpu_features.h"
#define GLIFON_X86_BYTE_COUNT 1
#else
#define GLIFON_X86_BYTE_COUNT 0
#endif

namespace glifon {
namespace {

// Eight bytes at a time: a byte of the word equal to c becomes 1, any other 0 (exactly, with
// no borrow from a neighbour), and those are summed in a word of byte sums, folded before any
// of them could pass 255.
std::uint64_t countByteWords(const unsigned char* data, std::size_t size, unsigned char c) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFu;
  const std::uint64_t pattern = 0x0101010101010101u * c;
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (size - i >= 8) {
    std::uint64_t sums = 0;
    for (int k = 0; k < 255 && size - i >= 8; ++k, i += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      const std::uint64_t x = word ^ pattern;
      sums += (~(((x & kLow7) + kLow7) | x | kLow7)) >> 7;
    }
    // Eight sums of at most 255 into four of 16 bits, then their total in the top 16 bits.
    const std::uint64_t pairs = (sums & kEvenBytes) + ((sums >> 8) & kEvenBytes);
    count += (pairs * 0x0001000100010001u) >> 48;
  }
  return count + countBytePlain(data + i, size - i, c);
}

#if GLIFON_X86_BYTE_COUNT
__attribute__((target("avx2,popcnt"))) std::uint64_t countByteVector(const unsigned char* data,
                                                                     std::size_t size,
                                                                     unsigned char c) {
  const __m256i pattern = _mm256_set1_epi8(static_cast<char>(c));
  std::uint64_t count = 0;
  std::size_t i = 0;
  for (; size - i >= 32; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    count += static_cast<std::uint64_t>(__builtin_popcount(
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, pattern)))));
  }
  return count + countByteWords(data + i, size - i, c);
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}
#endif

}  // namespace

std::uint64_t countByte(const unsigned char* data, std::size_t size, unsigned char c) {
#if GLIFON_X86_BYTE_COUNT
  if (haveAvx2()) return countByteVector(data, size, c);
#endif
  return countByteWords(data, size, c);
}

std::uint64_t countBytePlain(const unsigned char* data, std::size_t size, unsigned char c) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == c;
  return count;
}

}  // namespace glifon
