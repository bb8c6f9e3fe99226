#ifndef GLIFON_TRANSFORM_TRANSFILE_H_
#define GLIFON_TRANSFORM_TRANSFILE_H_

// The transfile: a small text file of two lines of equal length, the "from" bytes and the
// "to" bytes. Every byte of the text found in the first line is replaced by the byte at the
// same position of the second; all other bytes pass unchanged. Line ends are part of the
// lines and take part in the map like any other byte.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "transform/translation_map.h"

namespace glifon {

// A line is read a buffer of this size at a time: at most one byte less, stopping after LF.
constexpr std::size_t kTransfileLineBuffer = 300;
// The longest line the map accepts, line end included.
constexpr std::size_t kTransfileMaxLine = 256;

// The map that the start of a transfile describes, or none when the format is wrong (empty
// file, a single line, a first line of length 0, a first line over kTransfileMaxLine bytes,
// lines of different length). A line's length counts up to its first zero byte. Where a byte
// occurs more than once in the first line, its first occurrence wins.
std::optional<TranslationMap> parseTransfile(std::string_view head);

// What the search asks of the file system and the process; tests put a fake in its place.
class PathProbe {
 public:
  virtual ~PathProbe() = default;
  // Whether a file system entry exists at the path (nothing is opened).
  virtual bool exists(const std::string& path) const = 0;
  // Empty when the current directory cannot be had.
  virtual std::string currentDirectory() const = 0;
  // The value of an environment variable, or null when it is not set.
  virtual const char* environment(const char* name) const = 0;
  // The running program's absolute path; argv0 is the first process argument.
  virtual std::string programPath(const char* argv0) const = 0;
};

// The real file system and environment.
const PathProbe& systemPathProbe();

struct TransfileLocation {
  std::string path;
  bool besideProgram = false;  // found by no search step: the program's own directory
};

// Where to open the transfile `name` (as typed): the name itself when it holds a '\' or '/';
// else the current directory when the file is there; else the first directory of the ';'-
// separated list in the variable envName that holds it; else the program's own directory.
TransfileLocation findTransfile(const std::string& name, const char* envName,
                                const char* programArg, const PathProbe& probe);

// Finds the transfile `name` (as typed), reads and checks it and returns its map; throws the
// Failure on error. Where no search found it, the path tried is written to messages first.
// programArg is argv[0].
TranslationMap loadTransfile(const char* name, const char* programArg, Messages& messages);
TranslationMap loadTransfile(const char* name, const char* programArg, const PathProbe& probe,
                             Messages& messages);

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_TRANSFILE_H_
