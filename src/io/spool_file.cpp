#include "io/spool_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "io/buffered_copy.h"
#include "io/byte_channel.h"
#include "platform/file_identity.h"
#include "platform/helper_thread.h"
#include "platform/jobs.h"
#include "platform/platform.h"

namespace glifon {

// The helper that writes behind, and its buffers: the run fills one while the helper writes
// the other. They hold 256 KiB: the file system takes one write of 256 KiB for a good deal
// less than four of 64 KiB, and the writes are the slower side. The first MiB goes over in
// pieces of 64 KiB all the same, so that a text of a MiB or two does not wait at its end for
// the helper's last large piece.
struct SpoolFile::Writer {
  static constexpr unsigned kBuffers = 2;
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::uint64_t kSmallPiecesUpTo = 1024 * 1024;

  static void run(void* self) { static_cast<Writer*>(self)->writeBuffers(); }

  // Hands the run's buffer, count bytes, to the helper, and waits for a written one to fill.
  // The bytes from countFrom on are counted.
  void handOver(std::size_t count, std::size_t countFrom) {
    lengths[filling] = count;
    countFroms[filling] = countFrom;
    ready.post();
    filling = (filling + 1) % kBuffers;
    room.wait();
  }

  void writeBuffers() {
    for (unsigned b = 0;; b = (b + 1) % kBuffers) {
      ready.wait();
      const std::size_t count = lengths[b];
      if (count == 0) break;
      if (counter != nullptr && countFroms[b] < count) {
        counter->count(buffers[b].data() + countFroms[b], count - countFroms[b]);
      }
      if (error.load(std::memory_order_relaxed) == 0) {
        errno = 0;
        if (std::fwrite(buffers[b].data(), 1, count, file) != count) {
          error.store(errno != 0 ? errno : EIO, std::memory_order_relaxed);
        }
      }
      room.post();
    }
  }

  std::FILE* file = nullptr;
  SpoolCounter* counter = nullptr;
  ByteBuffer buffers[kBuffers];
  std::size_t lengths[kBuffers] = {};     // bytes handed over; 0 ends the helper
  std::size_t countFroms[kBuffers] = {};  // where the bytes to count start in each
  unsigned filling = 0;                   // the run's buffer
  HandOver ready{0};                      // buffers handed over, not yet taken up
  HandOver room{int{kBuffers} - 1};       // written buffers the run may take
  std::atomic<int> error{0};              // the errno of the first write that failed
  HelperThread thread;
};

SpoolFile::SpoolFile() = default;

SpoolFile::~SpoolFile() {
  endWriter();
  if (file_ != nullptr) std::fclose(file_);
}

// Hands over what the run's buffer holds and the end, and waits for the helper to end.
// Returns nothing about errors: the caller looks at writer_->error.
void SpoolFile::endWriter() {
  if (writer_ == nullptr) return;
  Writer& w = *writer_;
  const std::size_t count = static_cast<std::size_t>(pos_ - base_);
  if (count > 0) {
    w.handOver(count, countOffset());
    length_ += count;
  }
  countFrom_ = 0;
  // The end, in the run's buffer: the helper comes to it after every buffer handed over.
  w.lengths[w.filling] = 0;
  w.ready.post();
  w.thread.join();
  base_ = pos_ = buffer_.data();
  end_ = base_ + buffer_.size();
}

void SpoolFile::create() {
  errno = 0;
  if (!spoolFileCanBeCreated()) fail(prefixedErrorLine("Error creating tmpfile", errno));
  start(nullptr);
}

void SpoolFile::makeFile() {
  errno = 0;
  file_ = createSpoolFile();
  if (file_ == nullptr) fail(prefixedErrorLine("Error creating tmpfile", errno));
}

void SpoolFile::adopt(std::FILE* file) { start(file); }

void SpoolFile::start(std::FILE* file) {
  file_ = file;
  length_ = 0;
  readPos_ = 0;
  buffer_.allocate(kChannelBufferSize);
  base_ = pos_ = buffer_.data();
  end_ = pos_ + buffer_.size();
  counting_ = false;
  countFrom_ = 0;
}

void SpoolFile::countPending() {
  const std::size_t from = countOffset();
  const std::size_t upTo = static_cast<std::size_t>(pos_ - base_);
  if (counter_ != nullptr && from < upTo) counter_->count(base_ + from, upTo - from);
  if (counting_) countFrom_ = upTo;
}

void SpoolFile::flushWrites() {
  if (file_ == nullptr) makeFile();
  const std::size_t count = static_cast<std::size_t>(pos_ - base_);
  const std::size_t countFrom = countOffset();
  // The first full buffer starts the helper, if there is another processor for it to write
  // on: else the writes would take as long, and the hand-overs more.
  if (writer_ == nullptr && writeBehind_ && count == buffer_.size()) {
    writeBehind_ = false;
    auto writer = std::make_unique<Writer>();
    writer->file = file_;
    writer->counter = counter_;
    for (ByteBuffer& buffer : writer->buffers) buffer.allocate(Writer::kBufferSize);
    if (processorCount() > 1 && writer->thread.start(&Writer::run, writer.get())) {
      writer_ = std::move(writer);
      std::memcpy(writer_->buffers[0].data(), base_, count);
      base_ = writer_->buffers[0].data();
    }
  }
  if (writer_ != nullptr) {
    Writer& w = *writer_;
    if (count > 0) {
      w.handOver(count, countFrom);
      length_ += count;
    }
    countFrom_ = 0;
    if (const int error = w.error.load(std::memory_order_relaxed)) {
      fail(prefixedErrorLine("Error writing tmpfile", error));
    }
    base_ = pos_ = w.buffers[w.filling].data();
    end_ = base_ + (length_ < Writer::kSmallPiecesUpTo ? kChannelBufferSize : Writer::kBufferSize);
    return;
  }
  countPending();
  errno = 0;
  if (count > 0 && std::fwrite(base_, 1, count, file_) != count) {
    fail(prefixedErrorLine("Error writing tmpfile", errno));
  }
  length_ += count;
  pos_ = base_;
  countFrom_ = 0;
}

void SpoolFile::putBytes(const unsigned char* data, std::size_t count) {
  copyBuffered(data, count, pos_, end_, [this] { flushWrites(); });
}

void SpoolFile::restartWriting() {
  if (writer_ != nullptr) {
    // What was handed over is written, and dropped with the rest; the run's own buffer
    // takes the writes from here.
    const int error = writer_->error.load(std::memory_order_relaxed);
    // Bytes dropped unwritten are counted all the same, here once the helper has ended.
    unsigned char* const pending = base_;
    const std::size_t from = countOffset();
    const std::size_t upTo = static_cast<std::size_t>(pos_ - base_);
    pos_ = base_;
    endWriter();
    if (counter_ != nullptr && from < upTo) counter_->count(pending + from, upTo - from);
    writer_.reset();
    if (error != 0) fail(prefixedErrorLine("Error writing tmpfile", error));
  } else {
    countPending();
  }
  countFrom_ = 0;
  length_ = 0;
  readPos_ = 0;
  pos_ = base_;
  if (file_ == nullptr) return;  // the buffer held it all
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    fail(prefixedErrorLine("Error writing tmpfile", errno));
  }
  length_ = 0;
  readPos_ = 0;
  pos_ = base_;
}

void SpoolFile::finishWriting() {
  if (file_ == nullptr && !fileSizeLimitedBelow(length())) {  // the buffer holds it all
    countPending();
    return;
  }
  flushWrites();
  if (writer_ != nullptr) {
    endWriter();
    const int error = writer_->error.load(std::memory_order_relaxed);
    writer_.reset();
    if (error != 0) fail(prefixedErrorLine("Error writing tmpfile", error));
  }
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    fail(prefixedErrorLine("Error writing tmpfile", errno));
  }
}

void SpoolFile::rewind() {
  readPos_ = 0;
  if (file_ == nullptr) return;
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    fail(prefixedErrorLine("Error reading tmpfile", errno));
  }
  std::clearerr(file_);
  readPos_ = 0;
}

std::size_t SpoolFile::readBlock(const unsigned char** data) {
  if (file_ == nullptr) {
    const std::uint64_t count = length() - readPos_;
    *data = buffer_.data() + readPos_;
    readPos_ += count;
    return static_cast<std::size_t>(count);
  }
  std::size_t want = buffer_.size();
  if (length_ - readPos_ < want) want = static_cast<std::size_t>(length_ - readPos_);
  if (want == 0) return 0;
  errno = 0;
  const std::size_t got = std::fread(buffer_.data(), 1, want, file_);
  readPos_ += got;
  if (got < want && std::ferror(file_)) {
    fail(prefixedErrorLine("Error reading tmpfile", errno));
  }
  *data = buffer_.data();
  return got;
}

}  // namespace glifon
