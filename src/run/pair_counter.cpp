#include "run/pair_counter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "io/cpu_features.h"
#define GLIFON_X86_PAIR_COUNT 1
#else
#define GLIFON_X86_PAIR_COUNT 0
#endif

namespace glifon {
namespace {

constexpr std::size_t kPairCount = std::size_t{1} << 16;
constexpr std::uint64_t kSinglesUpTo = 64 * 1024;
constexpr std::size_t kStep = 1 << 20;
// No counter counts more than the bytes added since the last fold.
constexpr std::uint64_t kFoldAt = std::uint64_t{1} << 31;

// The pairs at even offsets of the block, and a last odd byte alone.
void countPairsWords(std::uint32_t* pairs, std::uint32_t* singles, const unsigned char* p,
                     std::size_t count) {
  const unsigned char* const end = p + count;
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // The byte order of the word does not matter: each pair is counted for both bytes.
    ++pairs[w & 0xFFFF];
    ++pairs[(w >> 16) & 0xFFFF];
    ++pairs[(w >> 32) & 0xFFFF];
    ++pairs[w >> 48];
  }
  for (; p < end; ++p) ++singles[*p];
}

#if GLIFON_X86_PAIR_COUNT
// As countPairsWords, 32 bytes a step, but a step with no upper-half byte is passed over: only
// the upper-half counts are ever used (addUpperHalf), so the counts of the bytes below 0x80
// come out short. The four words of a step are counted in turn, so that two increments of
// one counter seldom follow each other.
__attribute__((target("avx2"))) void countPairsVector(std::uint32_t* pairs, std::uint32_t* singles,
                                                      const unsigned char* p, std::size_t count) {
  const unsigned char* const end = p + count;
  const __m256i high = _mm256_set1_epi8(static_cast<char>(0x80));
  for (; end - p >= 32; p += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (_mm256_testz_si256(v, high)) continue;
    std::uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    for (int k = 0; k < 4; ++k) ++pairs[w[k] & 0xFFFF];
    for (int k = 0; k < 4; ++k) ++pairs[(w[k] >> 16) & 0xFFFF];
    for (int k = 0; k < 4; ++k) ++pairs[(w[k] >> 32) & 0xFFFF];
    for (int k = 0; k < 4; ++k) ++pairs[w[k] >> 48];
  }
  countPairsWords(pairs, singles, p, static_cast<std::size_t>(end - p));
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2;
  return yes;
}
#endif

void countPairsWith(std::uint32_t* pairs, std::uint32_t* singles, const unsigned char* p,
                    std::size_t count, bool vector) {
#if GLIFON_X86_PAIR_COUNT
  if (vector && haveAvx2()) {
    countPairsVector(pairs, singles, p, count);
    return;
  }
#endif
  (void)vector;
  countPairsWords(pairs, singles, p, count);
}

void countPairs(std::uint32_t* pairs, std::uint32_t* singles, const unsigned char* p,
                std::size_t count) {
  countPairsWith(pairs, singles, p, count, true);
}

// Adds the pair and single counters to totals, byte by byte; only those of the upper half are
// whole (countPairsVector).
void addCounts(const std::uint32_t* pairs, const std::uint32_t* singles,
               std::uint64_t (&totals)[256]) {
  for (int b = 0; b < 256; ++b) totals[b] += singles[b];
  if (pairs == nullptr) return;
  // Pair p holds the bytes p & 0xFF and p >> 8: its row gives the second, its column the
  // first. Summed row by row, no total waits on the one added just before.
  std::uint64_t columns[256] = {};
  for (std::size_t high = 0; high < 256; ++high) {
    const std::uint32_t* const row = pairs + high * 256;
    std::uint64_t rowSum = 0;
    for (std::size_t low = 0; low < 256; ++low) {
      rowSum += row[low];
      columns[low] += row[low];
    }
    totals[high] += rowSum;
  }
  for (int b = 0; b < 256; ++b) totals[b] += columns[b];
}

void addUpperHalf(const std::uint64_t (&totals)[256], Histogram& histogram) {
  for (int b = 0x80; b < 0x100; ++b) {
    histogram.records[static_cast<std::size_t>(b - 0x80)].count +=
        static_cast<std::int64_t>(totals[b]);
  }
}

}  // namespace

void countUpperHalfByPairs(const unsigned char* data, std::size_t size, bool vector,
                           Histogram& histogram) {
  std::vector<std::uint32_t> pairs(kPairCount, 0);
  std::uint32_t singles[256] = {};
  std::uint64_t totals[256] = {};
  countPairsWith(pairs.data(), singles, data, size, vector);
  addCounts(pairs.data(), singles, totals);
  addUpperHalf(totals, histogram);
}

PairTable::PairTable()
    : pairs_(static_cast<std::uint32_t*>(std::calloc(kPairCount, sizeof(std::uint32_t)))) {}

PairTable::~PairTable() { std::free(pairs_); }

void PairTable::count(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    if (folded_) {
      std::fill(pairs_, pairs_ + kPairCount, 0);
      folded_ = false;
    }
    const std::size_t step = std::min(size, kStep);
    countPairs(pairs_, singles_, data, step);
    data += step;
    size -= step;
    pending_ += step;
    if (pending_ >= kFoldAt) fold();
  }
}

void PairTable::fold() {
  addCounts(pairs_, singles_, totals_);
  folded_ = true;
  std::memset(singles_, 0, sizeof singles_);
  pending_ = 0;
}

void PairTable::addTo(Histogram& histogram) {
  if (pending_ > 0) fold();
  addUpperHalf(totals_, histogram);
  std::memset(totals_, 0, sizeof totals_);
}

void PairCounter::add(const unsigned char* data, std::size_t count) {
  if (pairs_.empty()) {
    // A short text is counted a byte at a time: the pair counters would cost more to
    // clear and fold than they save.
    if (pending_ + count <= kSinglesUpTo) {
      for (std::size_t k = 0; k < count; ++k) ++singles_[data[k]];
      pending_ += count;
      return;
    }
    pairs_.assign(kPairCount, 0);
  }
  while (count > 0) {
    const std::size_t step = std::min(count, kStep);
    countPairs(pairs_.data(), singles_, data, step);
    data += step;
    count -= step;
    pending_ += step;
    if (pending_ >= kFoldAt) fold();
  }
}

void PairCounter::addOne(int c) {
  ++singles_[c];
  if (++pending_ >= kFoldAt) fold();
}

void PairCounter::fold() {
  std::uint64_t totals[256] = {};
  addCounts(pairs_.empty() ? nullptr : pairs_.data(), singles_, totals);
  addUpperHalf(totals, histogram_);
  std::fill(pairs_.begin(), pairs_.end(), 0);
  std::memset(singles_, 0, sizeof singles_);
  pending_ = 0;
}

}  // namespace glifon
