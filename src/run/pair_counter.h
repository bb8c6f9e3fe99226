#ifndef GLIFON_RUN_PAIR_COUNTER_H_
#define GLIFON_RUN_PAIR_COUNTER_H_

// The first pass's count of the upper-half bytes of the text.
//
// The text is taken two bytes at a time: one 32-bit counter for every two-byte value (256 KiB,
// kept in the second-level cache) halves the number of increments, and the pairs are folded
// into 64-bit totals at the end and whenever a counter could come near overflowing. The
// first 64 KiB are counted a byte at a time, and the pair counters made only for a longer
// text: for a short one, clearing and folding them would cost more than the whole count.
// Only the upper-half counts are kept, so with AVX2 a stretch of 32 bytes below 0x80 is not
// counted at all.
//
// A PairTable does the same for one of the threads that count a large input file's blocks
// at once (parallel_reading.h): each has counters of its own, and the totals are added up at
// the end, so the histogram is the same to the byte whichever thread counted what.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "detect/histogram.h"

namespace glifon {

// The pair counters of one thread and the totals they are folded into. The counters come
// from calloc, so that the pages never touched stay out of memory.
class PairTable {
 public:
  PairTable();
  ~PairTable();
  PairTable(const PairTable&) = delete;
  PairTable& operator=(const PairTable&) = delete;

  // false when there was no memory for the counters.
  bool made() const { return pairs_ != nullptr; }
  void count(const unsigned char* data, std::size_t size);
  // Adds the count of every upper-half byte to histogram, and starts again from 0.
  void addTo(Histogram& histogram);

 private:
  void fold();

  std::uint32_t* pairs_;  // count of each two-byte value at even offsets
  // The pairs are folded into the totals and are to be cleared before the next count: the
  // last fold leaves them as they are, so that pages never counted into stay untouched.
  bool folded_ = false;
  std::uint32_t singles_[256] = {};
  std::uint64_t pending_ = 0;
  std::uint64_t totals_[256] = {};
};

// The upper-half counts of one block added to histogram by the pair counters: by the vector
// kernel where vector is true and the processor has it, else eight bytes at a time. For
// cross-checking the two against a plain count.
void countUpperHalfByPairs(const unsigned char* data, std::size_t size, bool vector,
                           Histogram& histogram);

class PairCounter {
 public:
  explicit PairCounter(Histogram& histogram) : histogram_(histogram) {}

  void add(const unsigned char* data, std::size_t count);
  void addOne(int c);
  // Adds the upper-half counts to the histogram and clears the counters.
  void fold();

 private:
  Histogram& histogram_;
  std::vector<std::uint32_t> pairs_;  // count of each two-byte value at even offsets
  std::uint32_t singles_[256] = {};
  std::uint64_t pending_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_RUN_PAIR_COUNTER_H_
