#ifndef GLIFON_TESTS_RUN_WHOLE_RUN_H_
#define GLIFON_TESTS_RUN_WHOLE_RUN_H_

// A whole run of the program inside the test process, as main() makes it: what it shows on
// standard error (its messages, then the failure's text) and its exit status. The text it
// writes goes where its arguments say.

#include <string>
#include <vector>

#include "base/failure.h"
#include "run/run.h"
#include "base/collected_messages.h"

namespace glifon {

struct WholeRun {
  int status = -1;
  std::string standardError;
  std::string standardOutput;  // only the texts asked for there (--help, --version)
};

inline WholeRun runWhole(std::vector<std::string> args, const char* program = "glifon") {
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CollectedMessages messages;
  WholeRun result;
  try {
    result.status = runProgram(static_cast<int>(args.size()), argv.data(), messages);
    result.standardError = messages.text();
  } catch (const Failure& failure) {
    result.status = failure.status;
    result.standardError = messages.text() + failure.message;
    result.standardOutput = failure.standardOutput;
  }
  return result;
}

}  // namespace glifon

#endif  // GLIFON_TESTS_RUN_WHOLE_RUN_H_
