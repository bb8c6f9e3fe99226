// File identity on POSIX: device and inode numbers from fstat and stat.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_identity.h"

namespace glifon {
namespace {

void fromStat(const struct stat& info, FileIdentity* identity) {
  identity->regular = S_ISREG(info.st_mode);
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  identity->size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

bool identifyStream(std::FILE* stream, FileIdentity* identity) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) return false;
  fromStat(info, identity);
  return true;
}

bool identifyPath(const char* path, FileIdentity* identity) {
  struct stat info;
  if (stat(path, &info) != 0) return false;
  fromStat(info, identity);
  return true;
}

bool fileSizeLimitedBelow(std::uint64_t bytes) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  return limit.rlim_cur != RLIM_INFINITY && static_cast<std::uint64_t>(limit.rlim_cur) < bytes;
}

long streamOffset(std::FILE* stream) { return std::ftell(stream); }
std::FILE* openOutputUntruncated(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

bool truncateOutput(std::FILE* file) {
  // "wb" truncates only what has a length: a terminal, a pipe or /dev/null is left alone.
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return false;
  if (!S_ISREG(info.st_mode)) return true;
  return ftruncate(fileno(file), 0) == 0;
}

}  // namespace glifon
