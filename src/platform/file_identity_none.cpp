// File identity where the build cannot tell: every input is copied into the spool.

#include <cerrno>

#include "platform/file_identity.h"

namespace glifon {

bool identifyStream(std::FILE*, FileIdentity*) { return false; }
bool identifyPath(const char*, FileIdentity*) { return false; }
bool fileSizeLimitedBelow(std::uint64_t) { return false; }
long streamOffset(std::FILE*) { return -1; }
void widenPipe(std::FILE*) {}

long long readStreamAt(std::FILE*, void*, std::size_t, std::uint64_t) {
  errno = ENOSYS;
  return -1;
}

}  // namespace glifon
