#ifndef GLIFON_RUN_SPOOL_FILE_H_
#define GLIFON_RUN_SPOOL_FILE_H_

// The temporary file that holds the whole text between the first pass and the output
// passes. It is written once and may be read any number of times, each from its start.
//
// For a large input file that can safely be read a second time, the text is not copied: the
// spool then holds only the fingerprints of the input's blocks, and the passes take the text
// from the InputReplay attached here (see input_replay.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace glifon {

class InputReplay;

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
  // Drops everything written so far and starts writing again at the first byte.
  void startOver();
  // Writes out what is buffered; a write error ends the process with "Error writing tmpfile".
  void finishWriting();

  // Starts reading at the first byte.
  void rewind();
  // Reads the next block into the spool's read buffer; count 0 at the end. A read error ends
  // the process with "Error reading tmpfile".
  std::size_t readBlock(const unsigned char** data);

  std::FILE* file() const { return file_; }

  // The input read a second time in place of a stored copy of the text, or null.
  InputReplay* replay() const { return replay_; }
  void setReplay(InputReplay* replay) { replay_ = replay; }

 private:
  void flushWrites();

  std::FILE* file_ = nullptr;
  InputReplay* replay_ = nullptr;
  // Bytes written since the start (after startOver, older bytes beyond them are not read).
  std::uint64_t length_ = 0;
  std::uint64_t readPos_ = 0;
  std::vector<unsigned char> buffer_;
  unsigned char* pos_ = nullptr;
  unsigned char* end_ = nullptr;
};

}  // namespace glifon

#endif  // GLIFON_RUN_SPOOL_FILE_H_
