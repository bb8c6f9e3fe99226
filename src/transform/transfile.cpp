// Finding, reading and checking the transfile. The file is found and read while the command
// line is scanned, before the input is opened; any failure ends the process before a byte of
// the text has been written.

#include "transform/transfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/ascii.h"
#include "base/failure.h"
#include "platform/platform.h"

namespace glifon {
namespace {


// Cuts the next line off the front of rest the way a line is read from the file: at most
// kTransfileLineBuffer - 1 bytes, stopping after an LF. None when nothing is left. The line
// counts only up to its first zero byte.
std::optional<std::string_view> takeLine(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  std::size_t length =
      rest.size() < kTransfileLineBuffer - 1 ? rest.size() : kTransfileLineBuffer - 1;
  const std::size_t lf = rest.substr(0, length).find(kLf);
  if (lf != std::string_view::npos) length = lf + 1;
  std::string_view line = rest.substr(0, length);
  rest.remove_prefix(length);
  const std::size_t zero = line.find('\0');
  if (zero != std::string_view::npos) line = line.substr(0, zero);
  return line;
}

// Reads as much of the file as the two lines take, and nothing after them. A line cut short
// by a read error counts as not read.
std::string readTransfileHead(std::FILE* file) {
  std::string head;
  for (int line = 0; line < 2; ++line) {
    const std::size_t lineStart = head.size();
    for (std::size_t n = 0; n < kTransfileLineBuffer - 1; ++n) {
      const int c = std::getc(file);
      if (c == EOF) {
        if (std::ferror(file)) head.resize(lineStart);
        return head;
      }
      head += static_cast<char>(c);
      if (c == kLf) break;
    }
  }
  return head;
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The name joined to the current directory, or the name alone where a directory in front of
// it would change nothing or would be wrong: a name starting with '.', one with a drive, or
// an unknown current directory.
std::string inCurrentDirectory(const std::string& name, const PathProbe& probe) {
  if (!name.empty() && name[0] == '.') return name;
  if (name.size() >= 2 && isDriveLetter(name[0]) && name[1] == ':') return name;
  std::string path = probe.currentDirectory();
  if (path.empty()) return name;
  if (path.back() != kPathSeparator) path += kPathSeparator;
  return path + name;
}

class SystemPathProbe : public PathProbe {
 public:
  bool exists(const std::string& path) const override { return pathExists(path); }
  std::string currentDirectory() const override { return glifon::currentDirectory(); }
  const char* environment(const char* name) const override { return std::getenv(name); }
  std::string programPath(const char* argv0) const override { return glifon::programPath(argv0); }
};

}  // namespace

std::optional<TranslationMap> parseTransfile(std::string_view head) {
  const std::optional<std::string_view> from = takeLine(head);
  const std::optional<std::string_view> to = takeLine(head);
  if (!from || !to) return std::nullopt;
  if (from->empty() || from->size() > kTransfileMaxLine || from->size() != to->size()) {
    return std::nullopt;
  }
  TranslationMap map;
  for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
  // Walked from the end, so that the first occurrence of a repeated "from" byte wins.
  for (std::size_t i = from->size(); i-- > 0;) {
    map[static_cast<unsigned char>((*from)[i])] = static_cast<unsigned char>((*to)[i]);
  }
  return map;
}

const PathProbe& systemPathProbe() {
  static const SystemPathProbe probe;
  return probe;
}

TransfileLocation findTransfile(const std::string& name, const char* envName,
                                const char* programArg, const PathProbe& probe) {
  if (name.find_first_of("\\/") != std::string::npos) return {name, false};

  const std::string here = inCurrentDirectory(name, probe);
  if (probe.exists(here)) return {here, false};

  const char* list = probe.environment(envName);
  if (list != nullptr) {
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t semicolon = rest.find(';');
      const std::string_view entry = rest.substr(0, semicolon);
      rest.remove_prefix(semicolon == std::string_view::npos ? rest.size() : semicolon + 1);
      if (entry.empty()) continue;
      std::string path(entry);
      const char last = path.back();
      if (last != '\\' && last != '/' && last != ':') path += kPathSeparator;
      path += name;
      if (probe.exists(path)) return {path, false};
    }
  }

  // Beside the program: its directory, with the transfile name in place of its own.
  const std::string program = probe.programPath(programArg);
  const char separators[] = {'/', kPathSeparator, '\0'};
  const std::size_t cut = program.find_last_of(separators);
  std::string path = cut == std::string::npos ? std::string() : program.substr(0, cut + 1);
  return {path + name, true};
}

TranslationMap loadTransfile(const char* name, const char* programArg, Messages& messages) {
  return loadTransfile(name, programArg, systemPathProbe(), messages);
}

TranslationMap loadTransfile(const char* name, const char* programArg, const PathProbe& probe,
                             Messages& messages) {
  const TransfileLocation where = findTransfile(name, "GLIFONPATH", programArg, probe);
  // The user should see where a transfile that no search found was looked for. Standard
  // output carries the text, so this goes to standard error, on a line of its own.
  if (where.besideProgram) messages.write(where.path + "\n");

  errno = 0;
  std::FILE* file = std::fopen(where.path.c_str(), "rb");
  if (file == nullptr) {
    const int error = errno;
    fail(std::string("Transfile ") + name + " not opened\n" + errorLine(error));
  }
  const std::string head = readTransfileHead(file);
  std::fclose(file);

  const std::optional<TranslationMap> map = parseTransfile(head);
  if (!map) {
    fail("Incorrect transfile format\n");
  }
  return *map;
}

}  // namespace glifon
