#include "io/spool_file.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "io/buffered_copy.h"
#include "io/byte_channel.h"
#include "platform/file_identity.h"
#include "platform/platform.h"

namespace glifon {

SpoolFile::~SpoolFile() {
  if (file_ != nullptr) std::fclose(file_);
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
  pos_ = buffer_.data();
  end_ = pos_ + buffer_.size();
}

void SpoolFile::flushWrites() {
  if (file_ == nullptr) makeFile();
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

void SpoolFile::finishWriting() {
  if (file_ == nullptr && !fileSizeLimitedBelow(length())) return;  // the buffer holds it all
  flushWrites();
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
