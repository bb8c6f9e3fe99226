#ifndef GLIFON_RUN_PROCESS_EXIT_H_
#define GLIFON_RUN_PROCESS_EXIT_H_

namespace glifon {

// Ends the run with an exit status. It is thrown only after the message for the user has been
// written, and caught only in main(), so that streams are flushed and the spool file removed
// as on a normal exit.
struct ProcessExit {
  int status;
};

[[noreturn]] inline void endProcess(int status) { throw ProcessExit{status}; }

// Writes the system's text for an error number and a line end to standard error: what
// perror prints for an empty prefix. Callers take errno before writing their own message,
// since writing may change it.
void writeErrorLine(int error);

// perror with a prefix: "prefix: error text\n" on standard error.
void writePrefixedError(const char* prefix);

}  // namespace glifon

#endif  // GLIFON_RUN_PROCESS_EXIT_H_
