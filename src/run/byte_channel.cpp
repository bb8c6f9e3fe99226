#include "run/byte_channel.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "run/process_exit.h"

namespace glifon {

void InputChannel::openStream(std::FILE* stream, const char* name) {
  stream_ = stream;
  name_ = name;
  storage_.assign(kGiveBackRoom + kChannelBufferSize, 0);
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
  if (name_ != nullptr) {
    std::fprintf(stderr, "Can not read input file %s\n", name_);
  } else {
    std::fputs("Can not read standard input\n", stderr);
  }
  writeErrorLine(error);
  endProcess(1);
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

void OutputChannel::openStream(std::FILE* stream, const char* name) {
  // Every byte goes through the channel's own buffer; a second buffer in the stream would
  // only copy each block once more and split it into two writes.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  stream_ = stream;
  name_ = name;
  // Two input buffers and the slack: a whole input buffer, give-backs included, always fits
  // after what is buffered once that is down to one buffer.
  storage_.assign(2 * kChannelBufferSize + kOutputSlack, 0);
  begin_ = pos_ = storage_.data();
  end_ = begin_ + storage_.size();
}

void OutputChannel::openText(unsigned char* text, std::size_t capacity) {
  stream_ = nullptr;
  name_ = nullptr;
  begin_ = pos_ = text;
  end_ = text + capacity;
  overflowed_ = false;
}

void OutputChannel::failWrite() {
  const int error = errno;
  if (name_ != nullptr) {
    std::fprintf(stderr, "Error writing output file %s\n", name_);
  } else {
    std::fputs("Error writing standard output\n", stderr);
  }
  writeErrorLine(error);
  endProcess(1);
}

void OutputChannel::flushBuffer() {
  if (stream_ == nullptr) {
    // Memory output has a fixed size that the text never outgrows (it is never longer than
    // the text it replaces); should it ever, the rest is dropped rather than written past it.
    if (!overflowed_) textLength_ = static_cast<std::size_t>(pos_ - begin_);
    overflowed_ = true;
    storage_.assign(256, 0);
    pos_ = storage_.data();
    end_ = pos_ + storage_.size();
    return;
  }
  const std::size_t count = static_cast<std::size_t>(pos_ - begin_);
  if (count > 0 && std::fwrite(begin_, 1, count, stream_) != count) failWrite();
  pos_ = begin_;
}

void OutputChannel::writeBytes(const void* data, std::size_t count) {
  const unsigned char* from = static_cast<const unsigned char*>(data);
  while (count > 0) {
    if (pos_ == end_) flushBuffer();
    std::size_t room = static_cast<std::size_t>(end_ - pos_);
    std::size_t step = count < room ? count : room;
    std::memcpy(pos_, from, step);
    pos_ += step;
    from += step;
    count -= step;
  }
}

void OutputChannel::print(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length > 0) {
    writeBytes(line, static_cast<std::size_t>(length) < sizeof line
                         ? static_cast<std::size_t>(length)
                         : sizeof line - 1);
  }
}

void OutputChannel::finish() {
  if (stream_ == nullptr) return;
  flushBuffer();
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) failWrite();
  if (stream_ != stdout) {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) failWrite();
  }
}

}  // namespace glifon
