// Writing the input's own file anew on POSIX: the new file takes the old one's place by
// rename, in one step.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace glifon {

std::FILE* createReplacementFile(const char* path, std::string* newPath, std::string* targetPath) {
  // Replace the file a symbolic link leads to, not the link, so that the link keeps
  // pointing at the same file.
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return nullptr;
  const std::string target = resolved;
  std::free(resolved);
  struct stat info;
  if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      access(target.c_str(), W_OK) != 0) {
    return nullptr;
  }
  const std::string pattern = target.substr(0, target.rfind('/') + 1) + ".glifonXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  // The owner is kept where the system allows it (it does for the superuser); the mode always.
  if (fchown(fd, info.st_uid, info.st_gid) != 0) {
  }
  std::FILE* file = nullptr;
  if (fchmod(fd, info.st_mode & 07777) == 0) file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(name.data());
    return nullptr;
  }
  *newPath = name.data();
  *targetPath = target;
  return file;
}

bool replaceFile(const std::string& newPath, const std::string& targetPath) {
  return std::rename(newPath.c_str(), targetPath.c_str()) == 0;
}

}  // namespace glifon
