// File identity on POSIX: device and inode numbers from fstat and stat.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

void widenPipe(std::FILE* stream) {
#ifdef F_SETPIPE_SZ
  struct stat info;
  const int fd = fileno(stream);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  // A pipe of 1 MiB (the usual ceiling for a process without privileges), or of 256 KiB
  // where that is refused; a pipe that cannot grow keeps its size, and only costs time.
  if (fcntl(fd, F_SETPIPE_SZ, 1 << 20) < 0) fcntl(fd, F_SETPIPE_SZ, 1 << 18);
#else
  (void)stream;
#endif
}

}  // namespace glifon
