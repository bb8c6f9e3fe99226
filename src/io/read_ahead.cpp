#include "io/read_ahead.h"

#include <atomic>
#include <cerrno>

#include "platform/file_identity.h"
#include "platform/helper_thread.h"
#include "platform/jobs.h"

namespace glifon {

struct BlockReadAhead::Sync {
  // Blocks read and not yet taken.
  HandOver filled{0};
  // Places of the ring the helper may read into, handed back kHandBack at a time. Either side
  // spins a while before it sleeps (helper_thread.h): a helper that slept takes long to wake,
  // longer than the reader takes for the blocks still read ahead.
  HandOver room{int{kSlots}};
  std::atomic<bool> stopping{false};
  HelperThread thread;
};

BlockReadAhead::BlockReadAhead() = default;

BlockReadAhead::~BlockReadAhead() { stop(); }

bool BlockReadAhead::start(std::FILE* stream, std::uint64_t offset, std::size_t blockSize,
                           bool limited, std::uint64_t limit,
                           std::chrono::steady_clock::duration toBeat) {
  stop();
  if (processorCount() < 2) return false;
  ring_.allocate(kSlots * (kRoomBefore + kBlockSize));
  for (unsigned k = 0; k < kSlots; ++k) {
    blocks_[k] = Block();
    blocks_[k].data = ring_.data() + k * (kRoomBefore + kBlockSize) + kRoomBefore;
  }
  stream_ = stream;
  offset_ = offset;
  blockSize_ = blockSize < kBlockSize ? blockSize : kBlockSize;
  limited_ = limited;
  limit_ = limit;
  taken_ = 0;
  done_ = 0;
  paysOff_ = true;
  toBeat_ = toBeat;
  sync_ = std::make_unique<Sync>();
  if (!sync_->thread.start(&BlockReadAhead::run, this)) {
    sync_.reset();
    return false;
  }
  return true;
}

void BlockReadAhead::run(void* self) { static_cast<BlockReadAhead*>(self)->readBlocks(); }

void BlockReadAhead::readBlocks() {
  Sync& s = *sync_;
  std::uint64_t read = 0;
  for (std::uint64_t k = 0;; ++k) {
    s.room.wait();
    if (s.stopping.load(std::memory_order_acquire)) return;
    Block& b = blocks_[k % kSlots];
    b.wanted = blockSize_;
    if (limited_ && limit_ - read < b.wanted) b.wanted = static_cast<std::size_t>(limit_ - read);
    b.error = 0;
    b.got = 0;
    if (b.wanted > 0) {
      errno = 0;
      b.got = readStreamAt(stream_, b.data, b.wanted, offset_ + read);
      if (b.got < 0) b.error = errno;
    }
    // The last block: the reader takes no other after it.
    const bool last = b.wanted == 0 || b.got < static_cast<long long>(b.wanted);
    s.filled.post();
    if (last) return;
    read += b.wanted;
  }
}

BlockReadAhead::Block BlockReadAhead::next() {
  Sync& s = *sync_;
  if (taken_ > 0 && ++done_ == kHandBack) {
    for (; done_ > 0; --done_) s.room.post();
  }
  s.filled.wait();
  if (taken_ >= kWarmUpBlocks && taken_ <= kWarmUpBlocks + kTrialBlocks) {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (taken_ == kWarmUpBlocks) trialStart_ = now;
    if (taken_ == kWarmUpBlocks + kTrialBlocks) paysOff_ = now - trialStart_ < toBeat_;
  }
  return blocks_[taken_++ % kSlots];
}

void BlockReadAhead::stop() {
  if (sync_ == nullptr) return;
  sync_->stopping.store(true, std::memory_order_release);
  sync_->room.post();
  sync_->thread.join();
  sync_.reset();
  taken_ = 0;
  done_ = 0;
}

}  // namespace glifon
