#ifndef GLIFON_TESTS_E2E_POSIX_TERMINAL_RUN_H_
#define GLIFON_TESTS_E2E_POSIX_TERMINAL_RUN_H_

// Runs a program with its standard output on a pseudo-terminal, as when a user runs it in a
// terminal window, for the cases where the program behaves differently on a terminal.
//
// The terminal's output processing is off (no OPOST, so no LF -> CR LF), so what the program
// writes arrives byte for byte; echo is off too. Standard input is a file holding the given
// bytes and standard error a file of its own, so neither is a terminal and the error text
// never mixes with the output. The program runs in a session of its own with the terminal as
// its controlling terminal, 80 columns by 24 lines.
//
// The locale variables (LANG, LANGUAGE, LC_ALL and every LC_*) are removed before env is set,
// unless keepLocale says otherwise, so that each case states the locale it runs in.

#include <map>
#include <string>
#include <vector>

namespace e2e {
namespace terminal {

struct Invocation {
  std::vector<std::string> argv;           // the program (looked up in PATH) and its arguments
  std::string input;                       // standard input bytes
  std::map<std::string, std::string> env;  // set in the program's environment
  std::vector<std::string> unsetEnv;       // removed from it
  bool keepLocale = false;                 // keep this process's locale variables
  std::string workDir;                     // empty: this process's working directory
  // Standard input is the terminal too, as when a user types: input is typed into it (with
  // line editing, so plain lines only), followed by an end of file (Ctrl-D).
  bool inputOnTerminal = false;
  // Standard error is the terminal too: what it writes arrives in Result::out with the rest.
  bool errorOnTerminal = false;
};

struct Result {
  std::string out;  // what arrived on the terminal
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

// Throws std::runtime_error when the terminal or the process cannot be made.
Result run(const Invocation& invocation);

}  // namespace terminal
}  // namespace e2e

#endif  // GLIFON_TESTS_E2E_POSIX_TERMINAL_RUN_H_
