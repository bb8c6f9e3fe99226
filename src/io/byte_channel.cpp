#include "io/byte_channel.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "io/buffered_copy.h"
#include "io/memory_sink.h"
#include "io/stream_sink.h"

namespace glifon {

void InputChannel::openStream(std::FILE* stream, const char* name) {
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
  errno = 0;
  if (std::fseek(stream_, offset, SEEK_SET) != 0) failRead(errno);
  std::clearerr(stream_);
  pos_ = end_ = storage_.data() + kGiveBackRoom;
  atEnd_ = false;
  streamBytesRead_ = 0;
  limited_ = false;
}

bool InputChannel::fill() {
  if (pos_ < end_) return true;
  if (atEnd_) return false;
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
