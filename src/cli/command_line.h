#ifndef GLIFON_CLI_COMMAND_LINE_H_
#define GLIFON_CLI_COMMAND_LINE_H_

#include <string>

#include "base/messages.h"
#include "cli/options.h"

namespace glifon {

extern const char versionString[];

// The most files --jobs=N converts at once.
constexpr unsigned kMaxJobs = 256;

// Scans argv[1..argc-1] into a fresh Options. Throws the Failure that ends the run for '?',
// the word options ver, url, help and version, a 't' without a name, an unknown detector
// (--detect=NAME), and transfile failures:
// '?', ver and url with their text for standard error and status 1, help and version with
// theirs for standard output and status 0. Lines that are no failure go to messages.
Options parseCommandLine(int argc, char** argv, Messages& messages);

// The usage of -?, kept as it always was.
std::string usageText();
// What --help writes: the usage text with the POSIX build's clipboard, UTF-8 and the page
// names, then the word options added since.
std::string helpText();
std::string versionText();
std::string locationsText();

}  // namespace glifon

#endif  // GLIFON_CLI_COMMAND_LINE_H_
