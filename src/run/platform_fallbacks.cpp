// Defaults for the platform services that a build's platform file may leave out. This file is
// linked only for the names its build does not define (and its definitions are weak where the
// compiler has them), so a platform file's own definitions always win.
//
// Without them an output that names the input file is written in place.

#include <cerrno>

#include "platform/platform.h"

#if defined(__GNUC__)
#define GLIFON_FALLBACK __attribute__((weak))
#else
#define GLIFON_FALLBACK
#endif

namespace glifon {

GLIFON_FALLBACK FileIdentity streamIdentity(std::FILE* /*stream*/) { return FileIdentity(); }

GLIFON_FALLBACK FileIdentity pathIdentity(const char* /*path*/) { return FileIdentity(); }

GLIFON_FALLBACK std::FILE* createReplacementFile(const char* /*path*/, std::string* /*newPath*/,
                                                 std::string* /*targetPath*/) {
  return nullptr;
}

GLIFON_FALLBACK bool replaceFile(const std::string& /*newPath*/,
                                 const std::string& /*targetPath*/) {
  errno = ENOSYS;
  return false;
}

}  // namespace glifon
