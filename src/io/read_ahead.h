#ifndef GLIFON_IO_READ_AHEAD_H_
#define GLIFON_IO_READ_AHEAD_H_

// The blocks of a regular file read ahead of their use by a helper thread
// (platform/helper_thread.h), so that the reads' time in the system is spent beside the work
// on the blocks before them. The helper reads block after block at its offset (readStreamAt,
// which leaves the stream as it is) into a ring of kSlots blocks, and stops after the first
// block that comes short or fails, or after limit bytes; the reader takes the blocks in order,
// and hands them back to the ring, once it has taken the next, kHandBack at a time. So the
// helper makes the very reads, and in the same order, that reading block after block would,
// only earlier, and never more than kSlots blocks ahead.
//
// Each block has room before it for bytes given back (as the input channel's own buffer has).
// The ring is 512 KiB: with more, the peak memory of a detection run would pass 4 MB.
//
// Whether it pays depends on the work per block and on where the two threads run: a block
// that the helper read moves from its processor's cache to the reader's, and what that costs
// differs from one pair of processors to another (on a virtual machine the same program was
// seen to take its blocks either faster than reading them itself or two to three times
// slower, from run to run). So a reading ahead is timed over kTrialBlocks blocks against as
// many read and worked on by the reader alone, and stops where it comes out slower (paysOff).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "io/byte_buffer.h"

namespace glifon {

class BlockReadAhead {
 public:
  static constexpr unsigned kSlots = 8;
  // Blocks the reader hands back to the ring at once.
  static constexpr unsigned kHandBack = 2;
  // Room before each block; a multiple of 64, so that every block starts as aligned as the
  // first one.
  static constexpr std::size_t kRoomBefore = 64;

  struct Block {
    unsigned char* data = nullptr;
    std::size_t wanted = 0;  // what was asked for: 0 once the limit is reached
    long long got = 0;       // bytes read, or -1 when the read failed
    int error = 0;           // its errno then
  };

  BlockReadAhead();
  ~BlockReadAhead();  // stops the helper
  BlockReadAhead(const BlockReadAhead&) = delete;
  BlockReadAhead& operator=(const BlockReadAhead&) = delete;

  // Starts a helper reading stream's file from offset on, blockSize bytes a block (at most
  // kBlockSize), and no more than limit bytes when limited; false, with nothing started, when
  // no helper can be had. toBeat: see paysOff.
  bool start(std::FILE* stream, std::uint64_t offset, std::size_t blockSize, bool limited,
             std::uint64_t limit, std::chrono::steady_clock::duration toBeat);
  bool running() const { return sync_ != nullptr; }
  // The next block, once it is read; the block taken before goes back to the ring. Not to be
  // called after a block that came short, failed or wanted nothing.
  Block next();
  // Whether the reading ahead pays for itself: false once the reader has taken kTrialBlocks
  // blocks after the first kWarmUpBlocks (and done its work on them) no faster than toBeat, the
  // time given to start for as many blocks read and worked on one after the other. Where the
  // reader's work is light, the reads are not hidden behind it, and the blocks that the helper
  // reads cost more to read and to take than blocks read where they are used (they move between two
  // processors' caches).
  bool paysOff() const { return paysOff_; }
  // Stops the helper where it is and forgets the blocks read ahead; the block taken last
  // stays as it is until the next start.
  void stop();

  static constexpr std::size_t kBlockSize = 64 * 1024;
  static constexpr unsigned kTrialBlocks = 48;
  // Blocks taken before the trial: the helper's first blocks come slower (a processor that
  // was idle, a ring that is new).
  static constexpr unsigned kWarmUpBlocks = 48;

 private:
  struct Sync;
  static void run(void* self);
  void readBlocks();

  ByteBuffer ring_;
  Block blocks_[kSlots];
  std::unique_ptr<Sync> sync_;
  std::FILE* stream_ = nullptr;
  std::uint64_t offset_ = 0;
  std::size_t blockSize_ = 0;
  bool limited_ = false;
  std::uint64_t limit_ = 0;
  std::uint64_t taken_ = 0;  // blocks the reader took
  unsigned done_ = 0;        // of them, used up and not yet handed back
  bool paysOff_ = true;
  // The trial: the time to beat, and when the first block was taken.
  std::chrono::steady_clock::duration toBeat_{};
  std::chrono::steady_clock::time_point trialStart_;
};

}  // namespace glifon

#endif  // GLIFON_IO_READ_AHEAD_H_
