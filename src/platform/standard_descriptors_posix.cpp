// POSIX: descriptors 0, 1 and 2 that are not open are opened on /dev/null, lowest first, so
// that each open takes the number that is missing.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_descriptors.h"

namespace glifon {
namespace {

bool closed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

StandardDescriptors reopenClosedStandardDescriptors() {
  StandardDescriptors result;
  bool* const flags[] = {&result.inputClosed, &result.outputClosed, &result.errorClosed};
  for (int fd = 0; fd <= 2; ++fd) {
    if (!closed(fd)) continue;
    *flags[fd] = true;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lowest free number is fd itself, the lower ones being open by now.
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
  return result;
}

}  // namespace glifon
