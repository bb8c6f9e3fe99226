#include "io/byte_channel.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "io/buffered_copy.h"
#include "io/memory_sink.h"
#include "io/stream_sink.h"
#include "platform/file_identity.h"

namespace glifon {

static_assert(BlockReadAhead::kBlockSize >= kChannelBufferSize, "a block read ahead fits a buffer");

void InputChannel::openStream(std::FILE* stream, const char* name) {
  static_assert(BlockReadAhead::kRoomBefore >= kGiveBackRoom, "room for give-backs");
  ahead_.stop();
  aheadWanted_ = false;
  aheadTried_ = false;
  readsHere_ = 0;
  stream_ = stream;
  name_ = name;
  storage_.allocate(kGiveBackRoom + kChannelBufferSize);
  textStart_ = storage_.data() + kGiveBackRoom;
  pos_ = end_ = textStart_;
  atEnd_ = false;
  streamBytesRead_ = 0;
  limited_ = false;
  watcher_ = nullptr;
}

void InputChannel::openText(unsigned char* text, std::size_t length) {
  ahead_.stop();
  aheadWanted_ = false;
  stream_ = nullptr;
  name_ = nullptr;
  textStart_ = pos_ = text;
  end_ = text + length;
  atEnd_ = true;
  streamBytesRead_ = 0;
  limited_ = false;
  watcher_ = nullptr;
}

void InputChannel::failRead(int error) {
  // A text cut short must not be written out as if it were whole.
  fail((name_ != nullptr ? std::string("Can not read input file ") + name_
                         : std::string("Can not read standard input")) +
       "\n" + errorLine(error));
}

void InputChannel::restartAt(long offset) {
  ahead_.stop();
  aheadTried_ = false;
  readsHere_ = 0;
  errno = 0;
  if (std::fseek(stream_, offset, SEEK_SET) != 0) failRead(errno);
  std::clearerr(stream_);
  pos_ = end_ = storage_.data() + kGiveBackRoom;
  atEnd_ = false;
  streamBytesRead_ = 0;
  limited_ = false;
}

void InputChannel::limitTo(std::uint64_t limit) {
  // The helper reads with the limit it was started with: a new one is started.
  if (ahead_.running()) {
    endReadingAhead();
    aheadTried_ = false;
    readsHere_ = 0;
  }
  limit_ = limit;
  limited_ = true;
}

bool InputChannel::readAhead(std::uint64_t minimumSize, AheadTrial trial) {
  if (stream_ == nullptr) return false;
  FileIdentity input;
  if (!identifyStream(stream_, &input) || !input.regular) return false;
  const long at = std::ftell(stream_);
  if (at < 0 || input.size < static_cast<std::uint64_t>(at) ||
      input.size - static_cast<std::uint64_t>(at) < minimumSize) {
    return false;
  }
  aheadWanted_ = true;
  aheadTrial_ = trial;
  return true;
}

void InputChannel::stopReadingAhead() {
  aheadTried_ = true;
  if (ahead_.running()) endReadingAhead();
}

void InputChannel::endReadingAhead() {
  ahead_.stop();
  // Where the plain reads would have left it; only a stream that others share (standard
  // input) can tell.
  std::fseek(stream_, aheadFrom_ + static_cast<long>(streamBytesRead_ - aheadBytesBefore_),
             SEEK_SET);
}

bool InputChannel::fill() {
  if (pos_ < end_) return true;
  if (atEnd_) return false;
  if (ahead_.running()) return takeBlockReadAhead();
  if (aheadWanted_ && !aheadTried_) {
    // Blocks read here are timed from the second on.
    if (readsHere_ == 1) trialFrom_ = std::chrono::steady_clock::now();
    if (readsHere_ == 1 + BlockReadAhead::kTrialBlocks) {
      aheadTried_ = true;
      using Duration = std::chrono::steady_clock::duration;
      Duration toBeat = std::chrono::steady_clock::now() - trialFrom_;
      if (aheadTrial_ == AheadTrial::kKeep) toBeat = Duration::max();
      if (aheadTrial_ == AheadTrial::kStop) toBeat = Duration::zero();
      const long at = std::ftell(stream_);
      if (at >= 0 && ahead_.start(stream_, static_cast<std::uint64_t>(at), kChannelBufferSize,
                                  limited_, limited_ ? limit_ - streamBytesRead_ : 0, toBeat)) {
        aheadFrom_ = at;
        aheadBytesBefore_ = streamBytesRead_;
        return takeBlockReadAhead();
      }
    }
  }
  return readHere();
}

bool InputChannel::takeBlockReadAhead() {
  const BlockReadAhead::Block block = ahead_.next();
  if (block.wanted == 0) {
    atEnd_ = true;
    endReadingAhead();
    return false;
  }
  if (block.got < 0) {
    ahead_.stop();
    failRead(block.error);
  }
  const std::size_t got = static_cast<std::size_t>(block.got);
  if (got < block.wanted) atEnd_ = true;
  streamBytesRead_ += got;
  if (watcher_ != nullptr) watcher_->blockRead(block.data, got, block.wanted);
  pos_ = block.data;
  end_ = block.data + got;
  // The block stays where it is until the next reading ahead.
  if (atEnd_ || !ahead_.paysOff()) endReadingAhead();
  return got > 0;
}

bool InputChannel::readHere() {
  ++readsHere_;
  std::size_t want = kChannelBufferSize;
  if (limited_ && limit_ - streamBytesRead_ < want) {
    want = static_cast<std::size_t>(limit_ - streamBytesRead_);
    if (want == 0) {
      atEnd_ = true;
      return false;
    }
  }
  unsigned char* const buffer = storage_.data() + kGiveBackRoom;
  errno = 0;
  const std::size_t got = std::fread(buffer, 1, want, stream_);
  if (got < want && std::ferror(stream_)) failRead(errno);
  // A short read that is no error is the end of the input: no further read is made, so a
  // terminal's end-of-file is taken once.
  if (got < want) atEnd_ = true;
  streamBytesRead_ += got;
  if (watcher_ != nullptr) watcher_->blockRead(buffer, got, want);
  pos_ = buffer;
  end_ = buffer + got;
  return got > 0;
}

int InputChannel::refill() { return fill() ? *pos_++ : -1; }

void OutputChannel::open(ByteSink& sink) {
  sink_ = &sink;
  // Two input buffers and the slack: a whole input buffer, give-backs included, always fits
  // after what is buffered once that is down to one buffer.
  storage_.allocate(2 * kChannelBufferSize + kOutputSlack);
  begin_ = pos_ = storage_.data();
  end_ = begin_ + storage_.size();
  handedOn_ = 0;
}

void OutputChannel::openStream(std::FILE* stream, const char* name) {
  ownSink_ = std::make_unique<StreamSink>(stream, name);
  open(*ownSink_);
}

void OutputChannel::openText(unsigned char* text, std::size_t capacity) {
  ownSink_ = std::make_unique<ArraySink>(text, capacity);
  open(*ownSink_);
}

void OutputChannel::flushBuffer() {
  const std::size_t count = static_cast<std::size_t>(pos_ - begin_);
  if (count > 0) sink_->write(begin_, count);
  handedOn_ += count;
  pos_ = begin_;
}

void OutputChannel::writeBytes(const void* data, std::size_t count) {
  copyBuffered(static_cast<const unsigned char*>(data), count, pos_, end_,
               [this] { flushBuffer(); });
}

bool OutputChannel::writeAround(const unsigned char* data, std::size_t count) {
  if (!sink_->copiesWhatItIsGiven()) return false;
  flushBuffer();
  sink_->write(data, count);
  handedOn_ += count;
  return true;
}

void OutputChannel::finish() {
  if (sink_ == nullptr) return;
  flushBuffer();
  sink_->finish();
}

}  // namespace glifon
