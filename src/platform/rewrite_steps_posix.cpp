// Rewriting an existing file on POSIX. Unfinished files are made with O_TMPFILE where the
// file system has it and linked to a name with linkat once complete; elsewhere they are
// named from the start and removed if the run is interrupted.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/rewrite_steps.h"
#include "platform/test_seam.h"

namespace glifon {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

// Six characters for a new name; different on every call.
std::string nameSuffix() {
  static unsigned long counter = 0;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long value = static_cast<unsigned long>(now.tv_nsec) ^
                        (static_cast<unsigned long>(getpid()) << 16) ^ (++counter * 2654435761UL);
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kChars[value % 62];
    value /= 62;
  }
  return suffix;
}

bool createPending(const std::string& dir, const char* prefix, PendingFile* file) {
  file->dir = dir;
  file->prefix = prefix;
  file->name.clear();
#ifdef O_TMPFILE
  if (!seamUnnamedFilesOff()) {
    file->fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file->fd >= 0) return true;
  }
#endif
  // No unnamed files here: a named one, removed should the run be interrupted.
  const std::string pattern = dir + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  InterruptsHeld held;
  file->fd = mkstemp(name.data());
  if (file->fd < 0) return false;
  file->name = name.data();
  setInterruptRemoval(file->name.c_str());
  return true;
}

std::FILE* streamFor(PendingFile* file) {
  const int fd = dup(file->fd);
  std::FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (stream == nullptr) {
    const int saved = errno;
    if (fd >= 0) close(fd);
    discardPendingFile(file);
    errno = saved;
  }
  return stream;
}

bool writeAllAt(int fd, const char* data, std::size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t put = pwrite(fd, data, count, offset);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    data += put;
    count -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

// Makes sure that the file open at fd has room for size bytes without changing its length
// or contents, so that a disk too full for the new text is found before the old text is
// overwritten. Where the file system cannot reserve space the copy goes ahead unreserved.
// false with errno set when the room is not to be had.
bool reserveSpace(int fd, off_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
  if (size == 0 || seamSpaceReservationOff()) return true;
  // Only the blocks the file does not hold yet are taken.
  int result;
  do {
    result = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
#else
  (void)fd;
  (void)size;
  return true;
#endif
}

}  // namespace

std::FILE* createBesideFile(const char* path, PendingFile* file, std::string* target) {
  // Replace the file a symbolic link leads to, not the link, so that the link keeps
  // pointing at the same file.
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return nullptr;
  *target = resolved;
  std::free(resolved);
  struct stat info;
  if (stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      access(target->c_str(), W_OK) != 0) {
    return nullptr;
  }
  const std::string dir = target->substr(0, target->rfind('/') + 1);
  // A sticky directory lets only the owner of a file (or of the directory) replace it.
  struct stat dirInfo;
  if (stat(dir.c_str(), &dirInfo) != 0) return nullptr;
  const uid_t user = geteuid();
  if ((dirInfo.st_mode & S_ISVTX) != 0 && user != 0 && user != info.st_uid &&
      user != dirInfo.st_uid) {
    return nullptr;
  }
  if (!createPending(dir, ".glifon", file)) return nullptr;
  // The new file must be the old one's in all but its contents: the owner and group first
  // (changing them may clear the mode's set-id bits), then the mode.
  if (fchown(file->fd, info.st_uid, info.st_gid) != 0 ||
      fchmod(file->fd, info.st_mode & 07777) != 0) {
    discardPendingFile(file);
    return nullptr;
  }
  return streamFor(file);
}

std::FILE* createStagingFile(PendingFile* file) {
  const char* dir = std::getenv("TMPDIR");
  std::string where = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  if (where.back() != '/') where += '/';
  if (!createPending(where, "glifon", file)) return nullptr;
  return streamFor(file);
}

bool namePendingFile(PendingFile* file) {
  if (!file->name.empty()) return true;
  const std::string self = "/proc/self/fd/" + std::to_string(file->fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = file->dir + file->prefix + nameSuffix();
    InterruptsHeld held;
    int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
    if (linked != 0 && errno == ENOENT) {
      linked = linkat(file->fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
    }
#endif
    if (linked == 0) {
      file->name = candidate;
      setInterruptRemoval(file->name.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

bool renamePendingFile(PendingFile* file, const std::string& target) {
  if (std::rename(file->name.c_str(), target.c_str()) != 0) return false;
  {
    InterruptsHeld held;
    setInterruptRemoval(nullptr);
    file->name.clear();
  }
  close(file->fd);
  file->fd = -1;
  return true;
}

void discardPendingFile(PendingFile* file) {
  if (!file->name.empty()) {
    InterruptsHeld held;
    setInterruptKeep(nullptr);
    unlink(file->name.c_str());
    file->name.clear();
  }
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
}

void keepPendingFile(PendingFile* file) {
  setInterruptKeep(nullptr);
  file->name.clear();
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
}

int openForCopyOver(const char* path) { return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC); }

void closeCopyTarget(int fd) { close(fd); }

bool copyOver(PendingFile* from, int targetFd, bool* begun) {
  *begun = false;
  struct stat info;
  if (fstat(from->fd, &info) != 0 || !reserveSpace(targetFd, info.st_size)) {
    const int saved = errno;
    close(targetFd);
    errno = saved;
    return false;
  }
  const off_t size = info.st_size;
  // From here on the original is no longer whole, and the copy is what the user has.
  setInterruptKeep(from->name.c_str());
  // The first block is at most half the text, so that an interrupt after it finds the
  // original partly overwritten.
  std::size_t block = kCopyBlock;
  if (static_cast<off_t>(block) > (size + 1) / 2) block = static_cast<std::size_t>((size + 1) / 2);
  if (block == 0) block = 1;
  std::vector<char> buffer(block);
  bool ok = true;
  for (off_t at = 0; ok && at < size;) {
    const ssize_t got = pread(from->fd, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      ok = false;
      break;
    }
    *begun = true;
    ok = writeAllAt(targetFd, buffer.data(), static_cast<std::size_t>(got), at);
    at += got;
    if (at == got) {
      reachSeamPoint(SeamPoint::kCopyOverBegun);
      if (buffer.size() < kCopyBlock) buffer.resize(kCopyBlock);
    }
  }
  if (size == 0) {
    *begun = true;
    reachSeamPoint(SeamPoint::kCopyOverBegun);
  }
  if (ok && ftruncate(targetFd, size) != 0) ok = false;
  const int saved = errno;
  if (close(targetFd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

bool pendingMatches(const PendingFile* file, const char* path) {
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat mine;
  struct stat theirs;
  bool same =
      fstat(file->fd, &mine) == 0 && fstat(fd, &theirs) == 0 && mine.st_size == theirs.st_size;
  std::vector<char> a(kCopyBlock);
  std::vector<char> b(kCopyBlock);
  for (off_t at = 0; same && at < mine.st_size;) {
    const ssize_t got = pread(file->fd, a.data(), a.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      same = false;
      break;
    }
    std::size_t have = 0;
    while (have < static_cast<std::size_t>(got)) {
      const ssize_t more = pread(fd, b.data() + have, static_cast<std::size_t>(got) - have,
                                 at + static_cast<off_t>(have));
      if (more < 0 && errno == EINTR) continue;
      if (more <= 0) break;
      have += static_cast<std::size_t>(more);
    }
    same = have == static_cast<std::size_t>(got) && std::memcmp(a.data(), b.data(), have) == 0;
    at += got;
  }
  close(fd);
  return same;
}

bool writeBackupCopy(const char* path, const std::string& backup) {
  const int from = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (from < 0) return false;
  struct stat info;
  if (fstat(from, &info) != 0) {
    const int saved = errno;
    close(from);
    errno = saved;
    return false;
  }
  const std::string slash = backup.substr(0, backup.rfind('/') + 1);
  PendingFile copy;
  if (!createPending(slash.empty() ? std::string("./") : slash, ".glifon", &copy)) {
    const int saved = errno;
    close(from);
    errno = saved;
    return false;
  }
  std::vector<char> buffer(kCopyBlock);
  bool ok = true;
  for (off_t at = 0;;) {
    const ssize_t got = pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = writeAllAt(copy.fd, buffer.data(), static_cast<std::size_t>(got), at);
    if (!ok) break;
    at += got;
  }
  int saved = errno;
  close(from);
  if (ok) {
    // Owner and group where allowed (not for a user who does not own the file), then the mode
    // and the times.
    if (fchown(copy.fd, info.st_uid, info.st_gid) != 0) {
      (void)!fchown(copy.fd, static_cast<uid_t>(-1), info.st_gid);
    }
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ok = fchmod(copy.fd, info.st_mode & 07777) == 0 && futimens(copy.fd, times) == 0 &&
         fsync(copy.fd) == 0 && namePendingFile(&copy) && renamePendingFile(&copy, backup);
    saved = errno;
  }
  discardPendingFile(&copy);
  errno = saved;
  return ok;
}

}  // namespace glifon
