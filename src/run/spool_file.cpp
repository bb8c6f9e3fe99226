/*
 * Gathers bytes in one buffer, writes them to a temporary file and reads them back in blocks.
 * Writing and reading share that buffer, so finishWriting must come before rewind and readBlock,
 * or unwritten bytes are overwritten. Each failed file operation ends the process.
 */
#include "run/spool_file.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "run/byte_channel.h"
#include "run/process_exit.h"

namespace glifon {

SpoolFile::~SpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void SpoolFile::create() {
  errno = 0;
  std::FILE* file = createSpoolFile();
  if (file == nullptr) {
    writePrefixedError("Error creating tmpfile");
    endProcess(1);
  }
  adopt(file);
}

void SpoolFile::adopt(std::FILE* file) {
  file_ = file;
  length_ = 0;
  readPos_ = 0;
  buffer_.assign(kChannelBufferSize, 0);
  pos_ = buffer_.data();
  end_ = pos_ + buffer_.size();
}

void SpoolFile::flushWrites() {
  const std::size_t count = static_cast<std::size_t>(pos_ - buffer_.data());
  errno = 0;
  if (count > 0 && std::fwrite(buffer_.data(), 1, count, file_) != count) {
    writePrefixedError("Error writing tmpfile");
    endProcess(1);
  }
  // length_ counts flushed bytes only, so it lags behind the text until finishWriting.
  length_ += count;
  pos_ = buffer_.data();
}

void SpoolFile::startOver() {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    writePrefixedError("Error writing tmpfile");
    endProcess(1);
  }
  pos_ = buffer_.data();
  length_ = 0;
}

void SpoolFile::putBytes(const unsigned char* data, std::size_t count) {
  while (count > 0) {
    if (pos_ == end_) flushWrites();
    // With 4 bytes of room and 10 to store, 4 are copied, the next turn flushes, and 6 follow.
    std::size_t room = static_cast<std::size_t>(end_ - pos_);
    std::size_t step = count < room ? count : room;
    std::memcpy(pos_, data, step);
    pos_ += step;
    data += step;
    count -= step;
  }
}

void SpoolFile::finishWriting() {
  flushWrites();
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    writePrefixedError("Error writing tmpfile");
    endProcess(1);
  }
}

void SpoolFile::rewind() {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    writePrefixedError("Error reading tmpfile");
    endProcess(1);
  }
  // A stale error flag would make a later short read look like a failure.
  std::clearerr(file_);
  readPos_ = 0;
}

std::size_t SpoolFile::readBlock(const unsigned char** data) {
  std::size_t want = buffer_.size();
  // Stops at length_, not at the file's end, which may hold older bytes after startOver. The
  // difference is narrowed only once it is below the buffer size, so it fits.
  if (length_ - readPos_ < want) want = static_cast<std::size_t>(length_ - readPos_);
  if (want == 0) return 0;
  errno = 0;
  const std::size_t got = std::fread(buffer_.data(), 1, want, file_);
  readPos_ += got;
  if (got < want && std::ferror(file_)) {
    writePrefixedError("Error reading tmpfile");
    endProcess(1);
  }
  *data = buffer_.data();
  return got;
}

}  // namespace glifon
