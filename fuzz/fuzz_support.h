#ifndef GLIFON_FUZZ_FUZZ_SUPPORT_H_
#define GLIFON_FUZZ_FUZZ_SUPPORT_H_

// What the fuzz targets share: a scratch directory of their own, and a plain byte-at-a-time
// model of the first pass to check the real one against.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/messages.h"

namespace fuzz {

// Where failed checks are reported: standard error as it was when the target started, kept
// apart before libFuzzer sends the program's own standard error to /dev/null (-close_fd_mask).
inline int reportFd() {
  static const int fd = dup(2);
  return fd;
}

[[noreturn]] inline void failCheck(const char* file, int line, const char* condition) {
  char message[512];
  const int length =
      std::snprintf(message, sizeof message, "%s:%d: check failed: %s\n", file, line, condition);
  if (length > 0 && write(reportFd(), message, static_cast<std::size_t>(length)) < 0) {
  }
  std::abort();
}

// Stops the run loudly: libFuzzer saves the input that led here.
#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::failCheck(__FILE__, __LINE__, #condition))

// Every target's LLVMFuzzerInitialize calls this first.
inline void prepare() { reportFd(); }

// A fresh directory under TMPDIR (or /tmp), removed at exit. The current directory stays
// where it was, so that paths given to libFuzzer keep their meaning.
inline const std::string& scratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/glifon-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) std::abort();
    static std::string made = name.data();
    std::atexit([] { std::system(("rm -rf '" + made + "'").c_str()); });
    return made;
  }();
  return dir;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  FUZZ_CHECK(std::fclose(file) == 0);
}

inline std::string readFile(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char block[65536];
  while (std::size_t got = std::fread(block, 1, sizeof block, file)) bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

// Points the standard streams away from the terminal: nothing is read from it, and the
// program's text output goes nowhere. (libFuzzer keeps its own copy of standard error.)
// The lines a run shows that are no failure: not looked at here.
class IgnoredMessages final : public glifon::Messages {
 public:
  void write(const std::string&) override {}
};

inline void quietStandardStreams() {
  prepare();
  if (std::freopen("/dev/null", "rb", stdin) == nullptr) std::abort();
  if (std::freopen("/dev/null", "wb", stdout) == nullptr) std::abort();
}

struct SpoolModel {
  std::string spooled;
  std::int64_t counts[128] = {};
};

// Keeps libFuzzer's coverage and comparison tracing out of the checking code, which would
// otherwise slow every run and steer the search by the model's branches instead of the
// program's.
#if defined(__clang__)
#define FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NOT_TRACED
#endif

// Hands out the input's bytes and takes back any number of them, last in first out.
class ModelReader {
 public:
  explicit ModelReader(const std::string& input) : input_(input) {}
  FUZZ_NOT_TRACED int read() {
    if (!givenBack_.empty()) {
      const int c = givenBack_.back();
      givenBack_.pop_back();
      return c;
    }
    return next_ < input_.size() ? static_cast<unsigned char>(input_[next_++]) : -1;
  }
  FUZZ_NOT_TRACED void giveBack(int c) {
    if (c >= 0) givenBack_.push_back(c);
  }

 private:
  const std::string& input_;
  std::size_t next_ = 0;
  std::vector<int> givenBack_;
};

FUZZ_NOT_TRACED inline bool isHexDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

FUZZ_NOT_TRACED inline int hexDigitValue(int c) {
  if (c <= '9') return c - '0';
  if (c >= 'a') c -= 0x20;
  return c - 'A' + 10;
}

FUZZ_NOT_TRACED inline bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

// The first pass as the rules state it, one byte at a time.
FUZZ_NOT_TRACED inline SpoolModel modelSpoolPass(const std::string& input, bool normaliseLineEnds,
                                                 bool qpDecode, unsigned char qpChar) {
  ModelReader in(input);
  SpoolModel model;
  model.spooled.reserve(input.size());
  bool escapeSeen = false;
  std::size_t openCrs = 0;  // CRs read (or decoded) since the last other byte
  for (;;) {
    int c = in.read();
    if (normaliseLineEnds) {
      if (c == '\r') {
        ++openCrs;
        continue;
      }
      // An LF is the one line end of the CRs before it; anything else gets an LF for each.
      if (c != '\n') model.spooled.append(openCrs, '\n');
      openCrs = 0;
    }
    if (c < 0) break;
    if (qpDecode && c == qpChar) {
      const int f = in.read();
      if (isHexDigit(f)) {
        const int g = in.read();
        if (isHexDigit(g)) {
          c = hexDigitValue(f) * 16 + hexDigitValue(g);
          escapeSeen = true;
        } else {
          in.giveBack(g);
          in.giveBack(f);
        }
      } else if (escapeSeen && isLineEnd(f)) {
        // A soft line break, with the byte after it when the two are CR LF or LF CR.
        const int h = in.read();
        if (!((f == '\r' && h == '\n') || (f == '\n' && h == '\r'))) in.giveBack(h);
        continue;
      } else {
        in.giveBack(f);
      }
    }
    model.spooled += static_cast<char>(c);
    if (c >= 0x80) ++model.counts[c - 0x80];
    // A decoded CR is stored, and then open like a read one.
    if (normaliseLineEnds && c == '\r') openCrs = 1;
  }
  return model;
}

}  // namespace fuzz

#endif  // GLIFON_FUZZ_FUZZ_SUPPORT_H_
