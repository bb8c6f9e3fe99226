/*
 * Prints strerror texts to standard error, for a given number or the current errno.
 */
#include "run/process_exit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace glifon {

void writeErrorLine(int error) { std::fprintf(stderr, "%s\n", std::strerror(error)); }

void writePrefixedError(const char* prefix) {
  // errno is read while the arguments are evaluated, before printing can change it.
  std::fprintf(stderr, "%s: %s\n", prefix, std::strerror(errno));
}

}  // namespace glifon
