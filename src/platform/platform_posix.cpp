// POSIX: options start with '-' only, since every absolute path starts with '/'.

#include <sys/stat.h>

#include "platform/platform.h"

namespace glifon {

const char kOptionChars[] = "-";
const char kPathSeparator = '/';

bool pathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

}  // namespace glifon
