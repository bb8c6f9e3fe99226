#include "run/parallel_reading.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include "io/byte_buffer.h"
#include "io/text_kernels.h"
#include "platform/file_identity.h"
#include "platform/helper_thread.h"
#include "platform/jobs.h"
#include "run/pair_counter.h"

namespace glifon {
namespace {

constexpr std::uint64_t kNoBlock = UINT64_MAX;
constexpr std::uint64_t kRing = 1024;

// What a thread found in one block.
struct Posted {
  std::atomic<std::uint64_t> block{kNoBlock};  // set last: the block number posted here
  long long got = 0;                           // bytes read, or -1
  int error = 0;
  std::uint64_t fingerprint = 0;
};

struct Shared {
  std::FILE* stream = nullptr;
  std::uint64_t offset = 0;
  std::size_t blockSize = 0;
  const std::function<void(std::uint64_t)>* record = nullptr;
  alignas(64) std::atomic<std::uint64_t> next{0};  // the next block number to take
  // No block after it is taken: the first block seen to come short or fail.
  alignas(64) std::atomic<std::uint64_t> shortBlock{kNoBlock};
  alignas(64) std::atomic<std::uint64_t> settledShared{0};
  // The run's thread's own.
  alignas(64) std::uint64_t settled = 0;  // the blocks before it are settled
  bool ended = false;                     // a block settled was the last one
  bool changed = false;
  std::uint64_t bytes = 0;
  int error = 0;
  Posted posted[kRing];
};

void noteShort(Shared& s, std::uint64_t block) {
  std::uint64_t seen = s.shortBlock.load(std::memory_order_relaxed);
  while (block < seen &&
         !s.shortBlock.compare_exchange_weak(seen, block, std::memory_order_acq_rel)) {
  }
}

// Settles one posted block on the run's thread.
void settle(Shared& s, const Posted& p) {
  if (s.ended) {
    if (p.got > 0) s.changed = true;
    return;
  }
  if (p.got < 0) {
    s.error = p.error;
    s.ended = true;
    return;
  }
  const std::size_t size = static_cast<std::size_t>(p.got);
  if (size > 0) (*s.record)(p.fingerprint);
  s.bytes += size;
  if (size < s.blockSize) s.ended = true;
}

struct Worker {
  Shared* shared = nullptr;
  bool isRunThread = false;
  ByteBuffer buffer;
  PairTable table;
  HelperThread thread;

  static void run(void* self) { static_cast<Worker*>(self)->work(); }

  // The run's thread settles the blocks posted so far, in order.
  void settlePosted() {
    if (!isRunThread) return;
    Shared& s = *shared;
    for (;;) {
      const Posted& p = s.posted[s.settled % kRing];
      if (p.block.load(std::memory_order_acquire) != s.settled) break;
      settle(s, p);
      ++s.settled;
    }
    s.settledShared.store(s.settled, std::memory_order_release);
  }

  void work() {
    Shared& s = *shared;
    for (;;) {
      const std::uint64_t k = s.next.fetch_add(1, std::memory_order_relaxed);
      if (k > s.shortBlock.load(std::memory_order_acquire)) break;
      for (unsigned round = 0; k - s.settledShared.load(std::memory_order_acquire) >= kRing;
           ++round) {
        if (k > s.shortBlock.load(std::memory_order_acquire)) return;
        settlePosted();
        waitBriefly(round);
      }
      errno = 0;
      const long long got =
          readStreamAt(s.stream, buffer.data(), s.blockSize, s.offset + k * s.blockSize);
      const int error = got < 0 ? errno : 0;
      const std::size_t size = got > 0 ? static_cast<std::size_t>(got) : 0;
      if (size < s.blockSize) noteShort(s, k);
      Posted& p = s.posted[k % kRing];
      p.got = got;
      p.error = error;
      p.fingerprint = size > 0 ? blockFingerprint(buffer.data(), size) : 0;
      p.block.store(k, std::memory_order_release);
      if (size > 0) table.count(buffer.data(), size);
      settlePosted();
    }
  }
};

}  // namespace

ParallelBlocks readBlocksInParallel(std::FILE* stream, std::uint64_t offset, std::size_t blockSize,
                                    unsigned helpers, Histogram& histogram,
                                    const std::function<void(std::uint64_t)>& record) {
  auto shared = std::make_unique<Shared>();
  shared->stream = stream;
  shared->offset = offset;
  shared->blockSize = blockSize;
  shared->record = &record;
  if (helpers > 0) helpers = std::min(helpers, processorCount() - 1);
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned k = 0; k <= helpers; ++k) {
    auto worker = std::make_unique<Worker>();
    worker->shared = shared.get();
    worker->isRunThread = k == 0;
    worker->buffer.allocate(blockSize);
    if (!worker->table.made()) break;
    if (k > 0 && !worker->thread.start(&Worker::run, worker.get())) break;
    workers.push_back(std::move(worker));
  }
  ParallelBlocks done;
  // No helper: nothing was read, and the caller reads on as it would have.
  if (workers.size() < 2) return done;
  Shared& s = *shared;
  try {
    workers[0]->work();
  } catch (...) {
    // Handing a fingerprint on failed: the helpers stop where they are.
    noteShort(s, 0);
    for (const std::unique_ptr<Worker>& worker : workers) worker->thread.join();
    throw;
  }
  for (const std::unique_ptr<Worker>& worker : workers) worker->thread.join();
  // Every block taken is posted or was never read; those posted after one never read lie
  // beyond the last block too.
  workers[0]->settlePosted();
  const std::uint64_t taken = s.next.load(std::memory_order_relaxed);
  for (std::uint64_t k = s.settled; k < taken; ++k) {
    const Posted& p = s.posted[k % kRing];
    if (p.block.load(std::memory_order_acquire) == k && p.got > 0) s.changed = true;
  }
  if (!s.ended) s.changed = true;  // cannot be: a block was seen short before any stopped
  if (s.changed) {
    done.outcome = ParallelBlocks::Outcome::kChanged;
    return done;
  }
  for (const std::unique_ptr<Worker>& worker : workers) worker->table.addTo(histogram);
  done.outcome = ParallelBlocks::Outcome::kRead;
  done.bytes = s.bytes;
  done.error = s.error;
  return done;
}

}  // namespace glifon
