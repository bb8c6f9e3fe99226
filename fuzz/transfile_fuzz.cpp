// The transfile: its parser over arbitrary bytes, checked against a plain model of the
// format, and the search over arbitrary names, GLIFONPATH values, current directories and
// program paths (against a fake file system, so nothing real is looked at).
//
// Input: a mode byte. Mode even: the rest is the transfile. Mode odd: the rest is the name,
// the GLIFONPATH value, the current directory and the program path, separated by zero bytes;
// the mode byte also decides which paths the fake file system holds.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "transform/transfile.h"

namespace {

// Reads the two lines as a 300-byte line buffer does: at most 299 bytes, stopping after LF.
std::optional<glifon::TranslationMap> modelParse(const std::string& file) {
  std::size_t pos = 0;
  auto readLine = [&](std::string* line) {
    if (pos >= file.size()) return false;
    const std::size_t start = pos;
    while (pos < file.size() && pos - start < 299) {
      if (file[pos++] == '\n') break;
    }
    *line = file.substr(start, pos - start);
    return true;
  };
  std::string from;
  std::string to;
  if (!readLine(&from) || !readLine(&to)) return std::nullopt;
  const std::size_t length = std::strlen(from.c_str());
  if (length == 0 || length > 256 || std::strlen(to.c_str()) != length) return std::nullopt;
  glifon::TranslationMap map;
  for (int b = 0; b < 256; ++b) map[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  for (std::size_t i = length; i-- > 0;) {
    map[static_cast<unsigned char>(from[i])] = static_cast<unsigned char>(to[i]);
  }
  return map;
}

class FakeProbe : public glifon::PathProbe {
 public:
  FakeProbe(std::uint8_t salt, std::string env, std::string cwd, std::string program)
      : salt_(salt), env_(std::move(env)), cwd_(std::move(cwd)), program_(std::move(program)) {}
  bool exists(const std::string& path) const override {
    asked_.push_back(path);
    return (std::hash<std::string>()(path) + salt_) % 5 == 0;
  }
  std::string currentDirectory() const override { return cwd_; }
  const char* environment(const char* name) const override {
    return std::strcmp(name, "GLIFONPATH") == 0 && !env_.empty() ? env_.c_str() : nullptr;
  }
  std::string programPath(const char* /*argv0*/) const override { return program_; }
  const std::vector<std::string>& asked() const { return asked_; }

 private:
  std::uint8_t salt_;
  std::string env_;
  std::string cwd_;
  std::string program_;
  mutable std::vector<std::string> asked_;
};

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void checkSearch(std::uint8_t mode, const std::string& rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t zero = rest.find('\0', start);
    if (zero == std::string::npos) break;
    parts.push_back(rest.substr(start, zero - start));
    start = zero + 1;
  }
  parts.push_back(rest.substr(start));
  parts.resize(4);
  const std::string& name = parts[0];
  FakeProbe probe(mode, parts[1], parts[2], parts[3]);
  const glifon::TransfileLocation found =
      glifon::findTransfile(name, "GLIFONPATH", "glifon", probe);
  if (name.find_first_of("/\\") != std::string::npos) {
    FUZZ_CHECK(found.path == name);
    FUZZ_CHECK(!found.besideProgram);
    return;
  }
  FUZZ_CHECK(endsWith(found.path, name));
  if (!found.besideProgram) {
    // A path chosen by the search is one the file system was asked about and holds.
    bool asked = false;
    for (const std::string& path : probe.asked()) asked = asked || path == found.path;
    FUZZ_CHECK(asked && probe.exists(found.path));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) != 0) {
    checkSearch(data[0], rest);
    return 0;
  }
  FUZZ_CHECK(glifon::parseTransfile(rest) == modelParse(rest));
  return 0;
}
