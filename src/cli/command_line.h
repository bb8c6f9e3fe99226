#ifndef GLIFON_CLI_COMMAND_LINE_H_
#define GLIFON_CLI_COMMAND_LINE_H_

#include "cli/options.h"

namespace glifon {

extern const char versionString[];

// Scans argv[1..argc-1] into a fresh Options. Ends the process (ProcessExit) after writing
// its text for '?', the word options ver and url, a 't' without a name, and transfile failures.
Options parseCommandLine(int argc, char** argv);

[[noreturn]] void printUsage();
[[noreturn]] void printVersion();
[[noreturn]] void printLocations();

}  // namespace glifon

#endif  // GLIFON_CLI_COMMAND_LINE_H_
