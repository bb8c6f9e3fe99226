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

// A fresh directory under TMPDIR (or /tmp), made the current directory; removed at exit.
inline const std::string& scratchDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                          "/glifon-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr || chdir(name.data()) != 0) std::abort();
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
inline void quietStandardStreams() {
  prepare();
  if (std::freopen("/dev/null", "rb", stdin) == nullptr) std::abort();
  if (std::freopen("/dev/null", "wb", stdout) == nullptr) std::abort();
}

struct SpoolModel {
  std::string spooled;
  std::int64_t counts[128] = {};
};

// The first pass as the rules state it, one byte at a time, with a reader that takes back any
// number of bytes.
inline SpoolModel modelSpoolPass(const std::string& input, bool normaliseLineEnds, bool qpDecode,
                                 unsigned char qpChar) {
  std::size_t next = 0;
  std::vector<int> givenBack;
  auto read = [&]() -> int {
    if (!givenBack.empty()) {
      const int c = givenBack.back();
      givenBack.pop_back();
      return c;
    }
    return next < input.size() ? static_cast<unsigned char>(input[next++]) : -1;
  };
  auto giveBack = [&](int c) {
    if (c >= 0) givenBack.push_back(c);
  };
  auto isHex = [](int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  auto hexValue = [](int c) {
    if (c <= '9') return c - '0';
    if (c >= 'a') c -= 0x20;
    return c - 'A' + 10;
  };
  auto isLineEnd = [](int c) { return c == '\r' || c == '\n'; };

  SpoolModel model;
  bool escapeSeen = false;
  int previous = 0;
  for (;;) {
    int c = read();
    if (normaliseLineEnds) {
      if (c == '\r') {
        previous = '\r';
        continue;
      }
      if (previous == '\r' && c != '\n') model.spooled += '\n';
    }
    if (c < 0) break;
    if (qpDecode && c == qpChar) {
      const int f = read();
      if (isHex(f)) {
        const int g = read();
        if (isHex(g)) {
          c = hexValue(f) * 16 + hexValue(g);
          escapeSeen = true;
        } else {
          giveBack(g);
          giveBack(f);
        }
      } else if (escapeSeen && isLineEnd(f)) {
        const int h = read();
        if (!isLineEnd(h)) giveBack(h);
        previous = c;
        continue;
      } else {
        giveBack(f);
      }
    }
    model.spooled += static_cast<char>(c);
    if (c >= 0x80) ++model.counts[c - 0x80];
    previous = c;
  }
  return model;
}

}  // namespace fuzz

#endif  // GLIFON_FUZZ_FUZZ_SUPPORT_H_
