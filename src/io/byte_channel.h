#ifndef GLIFON_IO_BYTE_CHANNEL_H_
#define GLIFON_IO_BYTE_CHANNEL_H_

// The byte channel through which the passes reach the text: an input side with give-back and
// an output side. Both work on a block of memory: the input side a buffer of its own that is
// refilled from a stream, or, in clipboard mode, the clipboard's own text; the output side a
// buffer of its own that is handed to a sink. The per-byte calls are inline and touch only
// that memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "io/byte_buffer.h"
#include "io/byte_sink.h"

namespace glifon {

constexpr std::size_t kChannelBufferSize = 64 * 1024;
// Room the output side keeps beyond one input buffer, for vector stores past the last byte.
constexpr std::size_t kOutputSlack = 64;

// Sees every block that the input side reads from its stream, before any byte of it is handed
// out (the second reading of an input file checks its blocks against the first reading).
class ReadWatcher {
 public:
  // count is what the read gave; wanted is what was asked for (count < wanted only at the end
  // of the input).
  virtual void blockRead(const unsigned char* data, std::size_t count, std::size_t wanted) = 0;

 protected:
  ~ReadWatcher() = default;
};

class InputChannel {
 public:
  // Reads from a stream. name is the path for messages, or null for standard input.
  void openStream(std::FILE* stream, const char* name);
  // Reads the text in place, up to length bytes, with no refill; give-backs are stored into
  // the text itself.
  void openText(unsigned char* text, std::size_t length);

  // The next byte 0..255, or -1 at the end of the input (and at every call after it unless
  // a byte has been given back). A read error ends the process with a message.
  int readByte() { return pos_ < end_ ? *pos_++ : refill(); }

  // Gives a byte back so that the next readByte returns it; -1 changes nothing. Holds any
  // number of give-backs up to the number of bytes read, also across a refill.
  void unreadByte(int c) {
    if (c < 0) return;
    *--pos_ = static_cast<unsigned char>(c);
  }

  // Block access for passes that scan the input a buffer at a time: the bytes that readByte
  // would return next without a refill, and how to mark some of them as read. A pass may
  // rewrite buffered bytes in place before it marks them as read (the line-end rule packs
  // the text in the buffer); in text mode they are the caller's own memory.
  unsigned char* bufferedBegin() const { return pos_; }
  unsigned char* bufferedEnd() const { return end_; }
  void consume(std::size_t count) { pos_ += count; }
  // Loads the next block when the buffered bytes are used up; false at the end of input.
  bool fill();

  std::FILE* stream() const { return stream_; }
  const char* name() const { return name_; }
  // Stream input: starts reading again at a byte offset of the stream, from an empty buffer
  // and with no limit. A failure to get there is reported like a read error.
  void restartAt(long offset);
  // Stream input: reads stop, as at the end of the input, once limit bytes have been read
  // from the stream since openStream or restartAt.
  void limitTo(std::uint64_t limit) {
    limit_ = limit;
    limited_ = true;
  }
  void setWatcher(ReadWatcher* watcher) { watcher_ = watcher; }
  // Stream input: a read came short, and no more reads are made.
  bool streamEnded() const { return atEnd_; }
  // Ends the run as a read of the stream that failed with error does.
  [[noreturn]] void failRead(int error);
  // Bytes read from the stream since openStream or restartAt.
  std::uint64_t streamBytesRead() const { return streamBytesRead_; }
  // Where the read position stands within the text given to openText.
  std::size_t textPosition() const { return static_cast<std::size_t>(pos_ - textStart_); }

 private:
  int refill();

  // Room before the buffer for bytes given back right after a refill.
  static constexpr std::size_t kGiveBackRoom = 16;

  std::FILE* stream_ = nullptr;
  const char* name_ = nullptr;
  ByteBuffer storage_;
  unsigned char* textStart_ = nullptr;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
  bool atEnd_ = true;
  std::uint64_t streamBytesRead_ = 0;
  std::uint64_t limit_ = 0;
  bool limited_ = false;
  ReadWatcher* watcher_ = nullptr;
};

// The output side: a buffer of its own that is handed to a sink (byte_sink.h) whenever it
// fills, and at the end.
class OutputChannel {
 public:
  OutputChannel() = default;
  OutputChannel(const OutputChannel&) = delete;
  OutputChannel& operator=(const OutputChannel&) = delete;

  // Writes to the sink, which must outlive the channel's use.
  void open(ByteSink& sink);
  // Writes to a stream through a sink of the channel's own. name is the path for messages,
  // or null for standard output.
  void openStream(std::FILE* stream, const char* name);
  // Writes into the memory at text, at most capacity bytes, through a sink of the channel's
  // own (memory_sink.h).
  void openText(unsigned char* text, std::size_t capacity);

  void writeByte(int c) {
    if (pos_ == end_) flushBuffer();
    *pos_++ = static_cast<unsigned char>(c);
  }
  void writeBytes(const void* data, std::size_t count);

  // Block access for passes that convert a buffer at a time: room for at least one byte is
  // guaranteed between reserve() and the end of the buffer.
  unsigned char* reserve() {
    if (pos_ == end_) flushBuffer();
    return pos_;
  }
  // Room for at least count bytes (up to kChannelBufferSize + kOutputSlack).
  unsigned char* reserve(std::size_t count) {
    if (static_cast<std::size_t>(end_ - pos_) < count) flushBuffer();
    return pos_;
  }
  unsigned char* bufferEnd() const { return end_; }
  void commit(unsigned char* newPos) { pos_ = newPos; }

  // Where the sink copies what it is given anyway: hands what is buffered and then the
  // count bytes at data to it, without copying them into the buffer, and returns true.
  // Elsewhere returns false and does nothing.
  bool writeAround(const unsigned char* data, std::size_t count);

  // Hands what is buffered to the sink, so that what follows meets the sink as it is then.
  void flush() { flushBuffer(); }
  // Hands what is buffered to the sink and finishes it (a write error is thrown).
  void finish();

  // Bytes written so far.
  std::uint64_t textLength() const { return handedOn_ + static_cast<std::uint64_t>(pos_ - begin_); }

 private:
  void flushBuffer();

  ByteSink* sink_ = nullptr;
  std::unique_ptr<ByteSink> ownSink_;
  ByteBuffer storage_;
  unsigned char* begin_ = nullptr;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
  std::uint64_t handedOn_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_IO_BYTE_CHANNEL_H_
