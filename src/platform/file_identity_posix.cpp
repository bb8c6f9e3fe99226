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

long long readStreamAt(std::FILE* stream, void* to, std::size_t count, std::uint64_t offset) {
  const int fd = fileno(stream);
  auto* const bytes = static_cast<unsigned char*>(to);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(fd, bytes + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

void widenPipe(std::FILE* stream) {
#ifdef F_SETPIPE_SZ
  struct stat info;
  const int fd = fileno(stream);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  // 256 KiB: four times the usual pipe, so that the two sides take turns a quarter as often,
  // and still small enough for what the writer put in to be in the cache when it is read (a
  // pipe of 1 MiB made a run that spools its input slower). A pipe that cannot grow keeps its
  // size, and only costs time.
  fcntl(fd, F_SETPIPE_SZ, 1 << 18);
#else
  (void)stream;
#endif
}

}  // namespace glifon
