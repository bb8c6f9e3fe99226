#ifndef GLIFON_CLI_COMMAND_LINE_H_
#define GLIFON_CLI_COMMAND_LINE_H_

#include <cstdio>

#include "cli/options.h"

namespace glifon {

extern const char versionString[];

// Scans argv[1..argc-1] into a fresh Options. Ends the process (ProcessExit) after writing
// its text for '?', the word options ver, url, help and version, a 't' without a name, and
// transfile failures.
Options parseCommandLine(int argc, char** argv);

// The usage and version texts end the process: on standard error with status 1 for '?' and
// ver, on standard output with status 0 for help and version.
[[noreturn]] void printUsage(std::FILE* stream = stderr, int status = 1);
[[noreturn]] void printVersion(std::FILE* stream = stderr, int status = 1);
[[noreturn]] void printLocations();

}  // namespace glifon

#endif  // GLIFON_CLI_COMMAND_LINE_H_
