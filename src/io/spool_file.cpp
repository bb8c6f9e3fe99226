#include "io/spool_file.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "io/buffered_copy.h"
#include "io/byte_channel.h"
#include "platform/platform.h"

namespace glifon {

SpoolFile::~SpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void SpoolFile::create() {
  errno = 0;
  std::FILE* file = createSpoolFile();
  if (file == nullptr) {
    fail(prefixedErrorLine("Error creating tmpfile", errno));
  }
  adopt(file);
}

void SpoolFile::adopt(std::FILE* file) {
  file_ = file;
  length_ = 0;
  readPos_ = 0;
  buffer_.allocate(kChannelBufferSize);
  pos_ = buffer_.data();
  end_ = pos_ + buffer_.size();
}

void SpoolFile::flushWrites() {
  const std::size_t count = static_cast<std::size_t>(pos_ - buffer_.data());
  errno = 0;
  if (count > 0 && std::fwrite(buffer_.data(), 1, count, file_) != count) {
    fail(prefixedErrorLine("Error writing tmpfile", errno));
  }
  length_ += count;
  pos_ = buffer_.data();
}

void SpoolFile::putBytes(const unsigned char* data, std::size_t count) {
  copyBuffered(data, count, pos_, end_, [this] { flushWrites(); });
}

void SpoolFile::restartWriting() {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    fail(prefixedErrorLine("Error writing tmpfile", errno));
  }
  length_ = 0;
  readPos_ = 0;
  pos_ = buffer_.data();
}

void SpoolFile::finishWriting() {
  flushWrites();
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) {
    fail(prefixedErrorLine("Error writing tmpfile", errno));
  }
}

void SpoolFile::rewind() {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    fail(prefixedErrorLine("Error reading tmpfile", errno));
  }
  std::clearerr(file_);
  readPos_ = 0;
}

std::size_t SpoolFile::readBlock(const unsigned char** data) {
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
