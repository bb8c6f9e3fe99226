/*
 * Turns system error numbers into lines of message text.
 */
#include "base/failure.h"

#include <cstring>

namespace glifon {

// Copies strerror's text at once, since a later call may overwrite it.
std::string errorLine(int error) { return std::string(std::strerror(error)) + "\n"; }

std::string prefixedErrorLine(const char* prefix, int error) {
  return std::string(prefix) + ": " + errorLine(error);
}

}  // namespace glifon
