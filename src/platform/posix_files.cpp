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

std::FILE* createSpoolFile() {
  // Honour TMPDIR as Unix tools do; the file is unlinked at once so that it never outlives
  // the process, whatever way the process ends.
  const char* dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  std::string pattern = dir;
  if (pattern.back() != '/') pattern += '/';
  pattern += "glifonXXXXXX";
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
