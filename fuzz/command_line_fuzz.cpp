// The argument scan over arbitrary argument vectors, checked against a plain model of its
// rules. The input is the arguments after the program name, each ended by a zero byte.
// Transfile names are looked up for real; GLIFONPATH names a scratch directory that holds one
// good transfile ("tf") and one malformed one ("bad").

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "clipboard/clipboard_channel.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "run/process_exit.h"
#include "transform/transfile.h"

namespace {

struct Outcome {
  bool ended = false;  // the scan ended the process
  int status = 0;
  glifon::Options options;
};

bool isOptionChar(char c) { return c != '\0' && std::strchr(glifon::kOptionChars, c) != nullptr; }

// The scan's rules, one at a time.
Outcome modelScan(int argc, char** argv) {
  Outcome out;
  glifon::Options& o = out.options;
  auto end = [&out](int status) {
    out.ended = true;
    out.status = status;
    return out;
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!isOptionChar(arg[0])) {
      if (o.useClipboard) break;
      if (o.inputPath == nullptr) {
        o.inputPath = arg;
        continue;
      }
      o.outputPath = arg;
      break;
    }
    if (isOptionChar(arg[1])) {
      const char* word = arg + 2;
      if (std::strcmp(word, "ver") == 0 || std::strcmp(word, "url") == 0) return end(1);
      // The texts users of Unix tools ask for, as a success.
      if (std::strcmp(word, "help") == 0 || std::strcmp(word, "version") == 0) return end(0);
      continue;
    }
    for (std::size_t k = 1; arg[k] != '\0'; ++k) {
      const char c = arg[k];
      const char* lower = std::strchr("dkwim", c);
      const char* upper = std::strchr("DKWIM", c);
      if (lower != nullptr) {
        o.inputCode = static_cast<std::uint8_t>(lower - "dkwim");
      } else if (upper != nullptr) {
        o.outputCode = static_cast<std::uint8_t>(upper - "DKWIM");
      } else if (c == 'n') {
        o.triedCount = 3;
      } else if (c == 'q' || c == 'Q') {
        o.qpDecode = true;
        const char after = arg[k + 1];
        if (after != '\0' && std::strchr("kKdDmMwWiIn", after) == nullptr) {
          o.qpChar = static_cast<unsigned char>(after);
          ++k;
        }
      } else if (c == 'a') {
        if (!o.useClipboard) o.allDecodes = true;
      } else if (c == 'c') {
        if (glifon::kHasClipboard) {
          o.useClipboard = true;
          o.allDecodes = false;
        }
      } else if (c == 't') {
        if (i + 1 >= argc) return end(1);
        ++i;
        try {
          o.translationMap = glifon::loadTransfile(argv[i], argv[0]);
        } catch (const glifon::ProcessExit& exit) {
          return end(exit.status);
        }
        break;
      } else if (c == '?') {
        return end(1);
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::quietStandardStreams();
  const std::string& dir = fuzz::scratchDir();
  fuzz::writeFile(dir + "/tf", "abc\nxyz\n");
  fuzz::writeFile(dir + "/bad", "abc\nxy\n");
  setenv("GLIFONPATH", dir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arguments as the system hands them over: zero-terminated strings that the scan may keep
  // pointers into.
  std::vector<std::string> args = {"glifon"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  if (args.size() > 64) return 0;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  Outcome real;
  try {
    real.options = glifon::parseCommandLine(argc, argv.data());
  } catch (const glifon::ProcessExit& exit) {
    real.ended = true;
    real.status = exit.status;
  }
  const Outcome model = modelScan(argc, argv.data());

  FUZZ_CHECK(real.ended == model.ended);
  if (real.ended) {
    FUZZ_CHECK(real.status == model.status);
    return 0;
  }
  const glifon::Options& r = real.options;
  const glifon::Options& m = model.options;
  FUZZ_CHECK(r.inputCode == m.inputCode);
  FUZZ_CHECK(r.outputCode == m.outputCode);
  FUZZ_CHECK(r.triedCount == m.triedCount);
  FUZZ_CHECK(r.qpDecode == m.qpDecode);
  FUZZ_CHECK(r.qpChar == m.qpChar);
  FUZZ_CHECK(r.allDecodes == m.allDecodes);
  FUZZ_CHECK(r.useClipboard == m.useClipboard);
  // The paths are the argument strings themselves.
  FUZZ_CHECK(r.inputPath == m.inputPath);
  FUZZ_CHECK(r.outputPath == m.outputPath);
  FUZZ_CHECK(r.translationMap == m.translationMap);
  FUZZ_CHECK(!(r.allDecodes && r.useClipboard));
  return 0;
}
