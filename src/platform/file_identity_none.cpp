// File identity where the build cannot tell: every input is copied into the spool.

#include "platform/file_identity.h"

namespace glifon {

bool identifyStream(std::FILE*, FileIdentity*) { return false; }
bool identifyPath(const char*, FileIdentity*) { return false; }
bool fileSizeLimitedBelow(std::uint64_t) { return false; }
long streamOffset(std::FILE*) { return -1; }
std::FILE* openOutputUntruncated(const char* path) { return std::fopen(path, "wb"); }
bool truncateOutput(std::FILE*) { return true; }

}  // namespace glifon
