#ifndef GLIFON_IO_SPOOL_FILE_H_
#define GLIFON_IO_SPOOL_FILE_H_

// The temporary file that holds the whole text between the first pass and the output
// passes. It is written once and may be read any number of times, each from its start.
//
// For a large input file that is read a second time instead, it holds only the fingerprints
// of the input's blocks, which the second reading checks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "io/byte_buffer.h"

namespace glifon {

class SpoolFile {
 public:
  SpoolFile() = default;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile();

  // Creates the file; on failure reports "Error creating tmpfile" and ends the process.
  void create();
  // Takes an already open file for update instead (tests).
  void adopt(std::FILE* file);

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

  std::FILE* file() const { return file_; }
  // Bytes written.
  std::uint64_t length() const {
    return length_ + static_cast<std::uint64_t>(pos_ - buffer_.data());
  }

 private:
  void flushWrites();

  std::FILE* file_ = nullptr;
  // Bytes written and flushed.
  std::uint64_t length_ = 0;
  std::uint64_t readPos_ = 0;
  ByteBuffer buffer_;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
};

}  // namespace glifon

#endif  // GLIFON_IO_SPOOL_FILE_H_
