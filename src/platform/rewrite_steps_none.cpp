// Builds that cannot tell which file a path stands for write every output in place, so none
// of these steps is ever taken.

#include <cerrno>

#include "platform/rewrite_steps.h"

namespace glifon {

std::FILE* createBesideFile(const char*, PendingFile*, std::string*) { return nullptr; }
std::FILE* createStagingFile(PendingFile*) {
  errno = ENOSYS;
  return nullptr;
}
bool namePendingFile(PendingFile*) {
  errno = ENOSYS;
  return false;
}
bool renamePendingFile(PendingFile*, const std::string&) {
  errno = ENOSYS;
  return false;
}
void discardPendingFile(PendingFile*) {}
void keepPendingFile(PendingFile*) {}
int openForCopyOver(const char*) {
  errno = ENOSYS;
  return -1;
}
void closeCopyTarget(int) {}
bool copyOver(PendingFile*, int, bool* begun) {
  *begun = false;
  errno = ENOSYS;
  return false;
}

bool pendingMatches(const PendingFile*, const char*) { return false; }
bool writeBackupCopy(const char*, const std::string&) {
  errno = ENOSYS;
  return false;
}

}  // namespace glifon
