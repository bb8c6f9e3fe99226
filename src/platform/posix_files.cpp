// The spool file, the current directory and the program's own path on a POSIX host: shared by
// the POSIX build and by the DOS and OS/2 builds made to run on this host.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace glifon {

namespace {

// The spool's directory, with a '/' at its end: TMPDIR, as Unix tools honour it, or /tmp.
std::string spoolDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  std::string path = dir;
  if (path.back() != '/') path += '/';
  return path;
}

const char kSpoolName[] = "glifonXXXXXX";

}  // namespace

std::FILE* createSpoolFile() {
  // The file is unlinked at once so that it never outlives the process, whatever way the
  // process ends.
  const std::string pattern = spoolDirectory() + kSpoolName;
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) return nullptr;
  unlink(path.data());
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return file;
}

bool spoolFileCanBeCreated() {
  // What makes mkstemp fail in a directory is what makes it unfit here: a path that is too
  // long, a part of it that is missing or no directory, or a directory the process may not
  // write in and search (its effective ids, as for creating a file) or that is read-only.
  const std::string dir = spoolDirectory();
  if (dir.size() + sizeof kSpoolName > PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string currentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string programPath(const char* argv0) {
  // argv[0] often carries no directory (the program was found on PATH): ask the system
  // where the executable is.
  std::vector<char> buffer(PATH_MAX + 1);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) break;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
  std::string path = argv0 != nullptr ? argv0 : "";
  if (path.empty() || path[0] != '/') {
    std::string dir = currentDirectory();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    path = dir + path;
  }
  return path;
}

}  // namespace glifon
