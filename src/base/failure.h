#ifndef GLIFON_BASE_FAILURE_H_
#define GLIFON_BASE_FAILURE_H_

// How a run ends early, as a value. The layer that finds the fault throws a Failure that
// carries the exit status and the exact text the user is to see, the system's error line
// included; nothing below the top of the program prints it. main() (and the test helper that
// runs a whole program) writes it out and returns its status, so streams are flushed and the
// spool removed as on a normal exit, and the run can be repeated in one process.

#include <string>
#include <utility>

namespace glifon {

struct Failure {
  int status = 1;
  // For standard error, line ends included.
  std::string message;
  // For standard output: the texts asked for there (--help, --version), which end a run
  // with status 0. Should they not reach it, the run fails after all.
  std::string standardOutput;
};

[[noreturn]] inline void fail(std::string message, int status = 1) {
  throw Failure{status, std::move(message), {}};
}

// The system's text for an error number and a line end: what perror prints for an empty
// prefix. Callers take errno before anything else may change it.
std::string errorLine(int error);

// "prefix: error text\n", as perror writes it.
std::string prefixedErrorLine(const char* prefix, int error);

}  // namespace glifon

#endif  // GLIFON_BASE_FAILURE_H_
