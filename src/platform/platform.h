#ifndef GLIFON_PLATFORM_PLATFORM_H_
#define GLIFON_PLATFORM_PLATFORM_H_

// What differs between the builds. Each build links exactly one platform file that defines
// these; the portable code uses only what is declared here.

#include <cstddef>
#include <cstdio>
#include <string>

namespace glifon {

// Characters that start an option argument and, in second place, a word option.
extern const char kOptionChars[];
// Separator put between a directory and a file name in the transfile search.
extern const char kPathSeparator;

// Creates the spool file: a binary temporary file for update that is gone when the process
// ends. Returns null with errno set on failure.
std::FILE* createSpoolFile();

// Whether createSpoolFile would find its directory fit to create the file in, without
// creating it; false with errno set as createSpoolFile would set it when not.
bool spoolFileCanBeCreated();

// The absolute path of the running program, used to find a transfile beside it.
std::string programPath(const char* argv0);

// Whether a file system entry exists at the path.
bool pathExists(const std::string& path);

// The current directory, or an empty string when it cannot be had.
std::string currentDirectory();

}  // namespace glifon

#endif  // GLIFON_PLATFORM_PLATFORM_H_
