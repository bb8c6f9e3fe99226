// Builds that cannot tell which file a path stands for: no output is ever taken for the
// input's own file, so such an output is written in place.

#include <cerrno>

#include "platform/platform.h"

namespace glifon {

std::FILE* createReplacementFile(const char* /*path*/, std::string* /*newPath*/,
                                 std::string* /*targetPath*/) {
  return nullptr;
}

bool replaceFile(const std::string& /*newPath*/, const std::string& /*targetPath*/) {
  errno = ENOSYS;
  return false;
}

}  // namespace glifon
