#ifndef GLIFON_TESTS_E2E_HARNESS_H_
#define GLIFON_TESTS_E2E_HARNESS_H_

// Runs the built program as a user would: arguments, bytes on standard input, environment and
// working directory in; standard output, standard error and exit status out.

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

struct Invocation {
  std::vector<std::string> args;  // after the program name
  std::string input;              // standard input bytes
  std::map<std::string, std::string> env;  // set (or, with an empty key list, unset) these
  std::vector<std::string> unsetEnv;
  std::string workDir;  // empty: a fresh scratch directory shared by the test
  std::string program;  // empty: the program under test (programPath())
  // Non-zero: the largest file the program may write, in bytes (RLIMIT_FSIZE), with SIGXFSZ
  // ignored so that a write past it fails with EFBIG instead of ending the process.
  unsigned long long fileSizeLimit = 0;
  // Standard input from a pipe instead of a file, as in "producer | glifon".
  bool inputThroughPipe = false;
  // With fileSizeLimit: leave SIGXFSZ as the program finds it by default (it ends the
  // process), as a shell's "ulimit -f" does.
  bool keepSizeSignal = false;
  // Standard descriptors (0, 1, 2) the program starts with closed, as with "2>&-".
  std::vector<int> closedDescriptors;
  // Non-empty: run the program as this user through setpriv (the caller must be root).
  std::string asUser;
};

// One run and everything it must give: standard output and standard error (compared through
// onConsole) and the exit status.
struct Case {
  std::vector<std::string> args;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

// Runs the case and checks all three, labelled with its arguments.
void expectRun(const Case& c);

// The program under test (GLIFON_PROGRAM, else the one this tree built).
std::string programPath();
// The test build of the program, with its seams (platform/test_seam.h), or empty where the
// platform has none or another program is under test (GLIFON_PROGRAM set).
std::string seamProgramPath();

// The program under test as the start of a shell command line: the launcher's words, if any,
// then the program's path in single quotes. For cases that need a shell's redirections.
std::string shellCommand();

// The platform the program under test is built for: "posix", "nt", "os2" or "dos"
// (GLIFON_TARGET_PLATFORM, else the platform this tree was configured for).
std::string targetPlatform();
// Whether '/' as well as '-' starts an option on the program's command line (every platform
// but POSIX). There an absolute POSIX path cannot be given as it is: see arg().
bool slashStartsOptions();
// Whether the program has the clipboard channel (the nt and os2 builds).
bool hasClipboard();
// Whether the program's clipboard is the desktop's UTF-8 text (the posix build), reached
// through its tools (e2e/posix/x11_clipboard.h sets it and reads it back).
bool hasDesktopClipboard();

// A path in the form to give the program as an argument, and to expect in its messages:
// unchanged where '/' does not start an option, else relative to the program's working
// directory (workDir, default scratchDir()).
std::string arg(const std::string& path, const std::string& workDir = std::string());

Result run(const Invocation& invocation);
inline Result run(std::vector<std::string> args, std::string input = std::string()) {
  Invocation inv;
  inv.args = std::move(args);
  inv.input = std::move(input);
  return run(inv);
}

// A scratch directory for the current test, made empty on first use in each test.
std::string scratchDir();
std::string writeFile(const std::string& name, const std::string& bytes);  // in scratchDir
std::string readFile(const std::string& path);
std::string writeAt(const std::string& path, const std::string& bytes);  // returns path
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> directoryEntries(const std::string& dir);
std::string samplePath(const std::string& name);
// A fixed text kept for the tests (tests/e2e/texts), to be read here and written into the
// scratch directory: its path is the host's.
std::string testTextPath(const std::string& name);

// What a text written to the program's standard output or standard error looks like when it
// arrives: with GLIFON_CONSOLE_TEXT_MODE=1 (builds whose standard streams are in text mode,
// such as the Windows NT build under wine) every LF becomes CR LF; otherwise unchanged.
// Compare out and err through it; files the program writes stay binary.
std::string onConsole(const std::string& text);
// Whether the program's standard streams are in text mode (see onConsole).
bool consoleTextMode();

}  // namespace e2e

#endif  // GLIFON_TESTS_E2E_HARNESS_H_
