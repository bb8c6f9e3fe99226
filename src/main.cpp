#include <cerrno>
#include <cstdio>
#include <string>

#include "base/failure.h"
#include "base/messages.h"
#include "platform/terminal.h"
#include "run/run.h"

namespace {

// The program's lines that are no failure: on standard error, as they happen.
class StandardErrorMessages final : public glifon::Messages {
 public:
  void write(const std::string& text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  void progress(const std::string& text) override {
    if (!glifon::standardErrorIsTerminal()) return;
    // Back to the start of the line, the new count, and the rest of the old one cleared.
    const std::string line = "\r" + text + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// The end of a run that ended early: its text where it belongs, and its status. A text asked
// for on standard output that cannot be written there is a failure, not a success.
int report(const glifon::Failure& failure) {
  if (!failure.standardOutput.empty()) {
    std::fwrite(failure.standardOutput.data(), 1, failure.standardOutput.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      const std::string message = "Error writing standard output\n" + glifon::errorLine(errno);
      std::fwrite(message.data(), 1, message.size(), stderr);
      return 1;
    }
  }
  std::fwrite(failure.message.data(), 1, failure.message.size(), stderr);
  return failure.status;
}

}  // namespace

int main(int argc, char** argv) {
  StandardErrorMessages messages;
  try {
    return glifon::runProgram(argc, argv, messages);
  } catch (const glifon::Failure& failure) {
    return report(failure);
  }
}
