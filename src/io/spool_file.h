#ifndef GLIFON_IO_SPOOL_FILE_H_
#define GLIFON_IO_SPOOL_FILE_H_

// The temporary file that holds the whole text between the first pass and the output
// passes. It is written once and may be read any number of times, each from its start.
//
// For a large input file that is read a second time instead, it holds only the fingerprints
// of the input's blocks, which the second reading checks.
//
// The file itself is made only when the text outgrows the spool's buffer: a text that fits
// (most of those a user types or pastes, and every run whose text never reaches the spool)
// stays in the buffer, and the output passes read it from there. A run must still fail as it
// did when the file was made at once: create() finds out whether the file could be made and
// fails with the same error if not, and a text that a file-size limit would not let into the
// file is written to one after all, so that it fails on it as before.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "io/byte_buffer.h"

namespace glifon {

// Counts what the spool is told to count (SpoolFile::countFromHere), a buffer at a time, on
// whichever thread writes the buffer out: the helper that writes behind, or the run's own.
// The calls never overlap, and the last is made before finishWriting returns.
class SpoolCounter {
 public:
  virtual void count(const unsigned char* data, std::size_t size) = 0;

 protected:
  ~SpoolCounter() = default;
};

class SpoolFile {
 public:
  SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile();

  // Readies the spool for a text; the file is made once the text outgrows the buffer. When
  // the file could not be made, or cannot be once needed, reports "Error creating tmpfile"
  // and ends the process.
  void create();
  // Takes an already open file for update instead (tests).
  void adopt(std::FILE* file);
  // Writes behind the run from the first full buffer on, where the build has helper threads
  // (platform/helper_thread.h) and there is another processor: a helper writes each full
  // buffer while the run fills the next. A write that fails ends the process as ever, with the same
  // message, at the next buffer handed over or at finishWriting.
  void writeBehind() { writeBehind_ = true; }
  // Every byte put from countFromHere on is handed to counter once, as its buffer is written
  // out (or, for a text that stays in the buffer, at finishWriting), dropped by
  // restartWriting or not; set before anything is put. So the helper that writes behind
  // counts too, and the run only reads and stores.
  void countWith(SpoolCounter* counter) { counter_ = counter; }
  bool countsWhatIsPut() const { return counter_ != nullptr; }
  void countFromHere() {
    if (counting_ || counter_ == nullptr) return;
    counting_ = true;
    countFrom_ = static_cast<std::size_t>(pos_ - base_);
  }

  void put(int c) {
    if (pos_ == end_) flushWrites();
    *pos_++ = static_cast<unsigned char>(c);
  }
  void putBytes(const unsigned char* data, std::size_t count);
  // Drops everything written, and writing starts again at the first byte.
  void restartWriting();
  // Writes out what is buffered; a write error ends the process with "Error writing tmpfile".
  void finishWriting();

  // Starts reading at the first byte.
  void rewind();
  // Reads the next block into the spool's read buffer; count 0 at the end. A read error ends
  // the process with "Error reading tmpfile".
  std::size_t readBlock(const unsigned char** data);

  // Null while the text is in the buffer alone.
  std::FILE* file() const { return file_; }
  // Bytes written.
  std::uint64_t length() const { return length_ + static_cast<std::uint64_t>(pos_ - base_); }

  struct Writer;

 private:
  void start(std::FILE* file);
  void flushWrites();
  void makeFile();
  void endWriter();
  // The part of the run's buffer still to count: from its offset countFrom_ to pos_.
  std::size_t countOffset() const {
    return counting_ ? countFrom_ : static_cast<std::size_t>(pos_ - base_);
  }
  void countPending();

  std::FILE* file_ = nullptr;
  // Bytes written and flushed.
  std::uint64_t length_ = 0;
  std::uint64_t readPos_ = 0;
  ByteBuffer buffer_;
  // The buffer being written into: buffer_, or the writer's.
  unsigned char* base_ = nullptr;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
  bool writeBehind_ = false;
  std::unique_ptr<Writer> writer_;
  SpoolCounter* counter_ = nullptr;
  bool counting_ = false;
  std::size_t countFrom_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_IO_SPOOL_FILE_H_
