#ifndef GLIFON_RUN_PARALLEL_READING_H_
#define GLIFON_RUN_PARALLEL_READING_H_

// The first pass over a large input file that is read again later (input_replay.h), when it
// needs nothing of the text but its counts and the fingerprints of its blocks: the blocks are
// read, fingerprinted and counted by several threads at once, the run's own and its helpers
// (platform/helper_thread.h), each block by one of them and into pair counters of its own
// (pair_counter.h).
//
// A thread takes the next block number, reads that block at its offset (readStreamAt, which
// leaves the stream as it is), fingerprints and counts it, and posts what it found in a ring
// of kRing places; the run's thread settles the blocks posted, in order, as reading them one
// after the other would: the fingerprint of each block that holds a byte is handed on, a
// block that comes short is the last of the text, and a read that failed ends the reading
// with its error. No block is read more than kRing blocks ahead of the ones settled, and none
// is taken once a block before it came short.
//
// Blocks read beyond the last one were counted all the same; they hold no byte unless the
// file changed while it was read (it grew between two reads, or was cut short). Such a
// reading cannot be told from the counts, so it is not used: the result says that the file
// changed, and the caller reads it again one block after the other.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "detect/histogram.h"

namespace glifon {

struct ParallelBlocks {
  enum class Outcome {
    kNoHelper,  // no helper could be had, and nothing was read
    kRead,      // the counts are added to the histogram
    kChanged,   // a block beyond the last held bytes: nothing is added
  };
  Outcome outcome = Outcome::kNoHelper;
  std::uint64_t bytes = 0;  // bytes of the text read
  int error = 0;            // the errno of the read that failed and ended the text, else 0
};

// Reads stream's file from offset on, blockSize bytes a block, up to the first block that
// comes short, with the run's thread and up to helpers more (never more than there are other
// processors); adds the count of every byte read
// to histogram, and hands the fingerprint of every block that holds any byte to record, block
// after block, on the run's thread. A failure thrown by record stops every thread and is
// thrown on.
ParallelBlocks readBlocksInParallel(std::FILE* stream, std::uint64_t offset, std::size_t blockSize,
                                    unsigned helpers, Histogram& histogram,
                                    const std::function<void(std::uint64_t)>& record);

// The helpers that may read beside a run, where there are as many processors more.
constexpr unsigned kReadHelpers = 2;

}  // namespace glifon

#endif  // GLIFON_RUN_PARALLEL_READING_H_
