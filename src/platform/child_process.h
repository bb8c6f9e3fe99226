#ifndef GLIFON_PLATFORM_CHILD_PROCESS_H_
#define GLIFON_PLATFORM_CHILD_PROCESS_H_

// Runs another program as a child process, with no shell between: the words of its command
// line go to it as they are. The desktop clipboard is reached this way, through the tools
// that a desktop provides for it.
//
// The child gets exactly the environment given, its standard input fed from a byte string
// (or /dev/null), and either its standard output and standard error captured, or both on
// /dev/null. No other descriptor of this process reaches it. Input and output travel
// together through one poll loop, so a child that writes much before it reads, or fills one
// output while the other is still open, never stalls the exchange; a child that stops
// reading early does not end this process with SIGPIPE.

#include <optional>
#include <string>
#include <vector>

namespace glifon {

struct ChildCommand {
  std::string program;                   // the program's path, used as it is (no PATH search)
  std::vector<std::string> arguments;    // from arguments[0], the name it is called by
  std::vector<std::string> environment;  // the child's whole environment, "NAME=value" each
  // Bytes for the child's standard input, which is then a pipe closed after the last byte;
  // none: standard input is /dev/null.
  std::optional<std::string> input;
  // Whether standard output and standard error come back; otherwise both are /dev/null.
  // Use /dev/null for a program that leaves a process behind in the background: one that
  // inherits a captured stream would keep it open, and this call (or whoever reads this
  // process's own output) would wait for that process's end.
  bool captureOutput = true;
};

struct ChildOutcome {
  // 0 when the child ran; else the error number of what failed to start it (making a pipe,
  // fork, or exec, such as ENOENT or EACCES for the program's path).
  int startError = 0;
  bool exited = false;  // ended through exit(); else ended by a signal (when it ran)
  int exitStatus = 0;   // the status it gave exit(), when exited
  int signal = 0;       // the signal that ended it, when not exited
  std::string output;   // what it wrote to standard output, when captured
  std::string errors;   // what it wrote to standard error, when captured
};

// Runs the command to the end of the child (not of any process it leaves behind) and
// returns how it went. Writes nothing to this process's own streams.
ChildOutcome runChild(const ChildCommand& command);

// The full path of a program named without a '/', looked up in the directories of a PATH
// value as exec does (an empty entry is the current directory); with a '/', the name itself.
// Only an existing regular file that may be executed counts. None when it is not found.
std::optional<std::string> findProgram(const std::string& name,
                                       const std::optional<std::string>& path);

}  // namespace glifon

#endif  // GLIFON_PLATFORM_CHILD_PROCESS_H_
