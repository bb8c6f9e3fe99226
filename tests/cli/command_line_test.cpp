#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clipboard/clipboard_channel.h"
#include "platform/platform.h"
#include "run/process_exit.h"

namespace glifon {
namespace {

// Runs the scan over the words after the program name.
struct Scan {
  explicit Scan(std::vector<std::string> words) : storage(std::move(words)) {
    storage.insert(storage.begin(), "glifon");
    for (std::string& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);
  }
  Options parse() { return parseCommandLine(static_cast<int>(storage.size()), argv.data()); }
  std::vector<std::string> storage;
  std::vector<char*> argv;
};

std::string text(const char* s) { return s == nullptr ? std::string("(none)") : std::string(s); }

struct ScanCase {
  std::vector<std::string> args;
  int inputCode;
  int outputCode;
  int triedCount;
  bool qpDecode;
  char qpChar;
  bool allDecodes;
  const char* inputPath;
  const char* outputPath;
  bool useClipboard = false;
};

bool slashStartsOptions() { return std::strchr(kOptionChars, '/') != nullptr; }

TEST(CommandLine, LetterRunsAndPaths) {
  std::vector<ScanCase> cases = {
      {{}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-k"}, 1, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-kw"}, 2, 0, 5, false, '=', false, nullptr, nullptr},  // later letters win
      {{"-d"}, 0, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-i", "-m"}, 4, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-KWMID"}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-I"}, 255, 3, 5, false, '=', false, nullptr, nullptr},
      {{"-mK"}, 4, 1, 5, false, '=', false, nullptr, nullptr},
      {{"-n"}, 255, 0, 3, false, '=', false, nullptr, nullptr},
      {{"-a"}, 255, 0, 5, false, '=', true, nullptr, nullptr},
      {{"-xyz!"}, 255, 0, 5, false, '=', false, nullptr, nullptr},  // unknown letters
      {{"-"}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      {{"-ver"}, 255, 0, 5, false, '=', false, nullptr, nullptr},  // three meaningless letters
      {{"--verbose", "--VER", "--"}, 255, 0, 5, false, '=', false, nullptr, nullptr},
      // The q rule: a following character other than the eleven letters is the special one.
      {{"-q"}, 255, 0, 5, true, '=', false, nullptr, nullptr},
      {{"-q", "-a"}, 255, 0, 5, true, '=', true, nullptr, nullptr},
      {{"-qa"}, 255, 0, 5, true, 'a', false, nullptr, nullptr},
      {{"-Q%"}, 255, 0, 5, true, '%', false, nullptr, nullptr},
      {{"-q?"}, 255, 0, 5, true, '?', false, nullptr, nullptr},
      {{"-qt"}, 255, 0, 5, true, 't', false, nullptr, nullptr},
      {{"-qn"}, 255, 0, 3, true, '=', false, nullptr, nullptr},
      {{"-qk"}, 1, 0, 5, true, '=', false, nullptr, nullptr},
      {{"-qq"}, 255, 0, 5, true, 'q', false, nullptr, nullptr},
      {{"-qqk"}, 1, 0, 5, true, 'q', false, nullptr, nullptr},
      // Paths: the first is the input, the second the output and the end of the scan.
      {{"in"}, 255, 0, 5, false, '=', false, "in", nullptr},
      {{"in", "out", "-k"}, 255, 0, 5, false, '=', false, "in", "out"},
      {{"a", "b", "c"}, 255, 0, 5, false, '=', false, "a", "b"},
      {{"-k", "in", "-W", "out"}, 1, 2, 5, false, '=', false, "in", "out"},
      {{""}, 255, 0, 5, false, '=', false, "", nullptr},  // an empty argument is a path
  };
  if (slashStartsOptions()) {
    // '/' starts an option as '-' does, in both places.
    cases.push_back({{"/k", "/-W"}, 1, 0, 5, false, '=', false, nullptr, nullptr});
    cases.push_back({{"/qa", "in"}, 255, 0, 5, true, 'a', false, "in", nullptr});
    cases.push_back({{"/", "//verbose", "-/"}, 255, 0, 5, false, '=', false, nullptr, nullptr});
  } else {
    // Only '-' starts an option: absolute paths are paths.
    cases.push_back({{"/tmp/in.txt", "/tmp/out.txt"}, 255, 0, 5, false, '=', false,
                     "/tmp/in.txt", "/tmp/out.txt"});
    cases.push_back({{"-/ver"}, 255, 0, 5, false, '=', false, nullptr, nullptr});
  }
  if (kHasClipboard) {
    // 'c' clears 'a' and keeps it clear; the first path then ends the scan.
    cases.push_back({{"-c", "-a", "file", "-k"}, 255, 0, 5, false, '=', false, nullptr, nullptr,
                     true});
    cases.push_back({{"-a", "-c"}, 255, 0, 5, false, '=', false, nullptr, nullptr, true});
    cases.push_back({{"-ack"}, 1, 0, 5, false, '=', false, nullptr, nullptr, true});
    cases.push_back({{"in", "-c", "out"}, 255, 0, 5, false, '=', false, "in", nullptr, true});
  } else {
    // No clipboard channel: 'c' means nothing, so 'a' stays and paths count.
    cases.push_back({{"-c", "-a", "file", "-k"}, 1, 0, 5, false, '=', true, "file", nullptr});
  }
  for (const ScanCase& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    SCOPED_TRACE(label);
    Scan scan(c.args);
    const Options options = scan.parse();
    EXPECT_EQ(options.inputCode, c.inputCode);
    EXPECT_EQ(options.outputCode, c.outputCode);
    EXPECT_EQ(options.triedCount, c.triedCount);
    EXPECT_EQ(options.qpDecode, c.qpDecode);
    EXPECT_EQ(options.qpChar, static_cast<unsigned char>(c.qpChar));
    EXPECT_EQ(options.allDecodes, c.allDecodes);
    EXPECT_EQ(options.useClipboard, c.useClipboard);
    EXPECT_EQ(text(options.inputPath), text(c.inputPath));
    EXPECT_EQ(text(options.outputPath), text(c.outputPath));
    EXPECT_FALSE(options.translationMap.has_value());
  }
}

TEST(CommandLine, PathsPointIntoTheArguments) {
  Scan scan({"in", "out"});
  const Options options = scan.parse();
  EXPECT_EQ(options.inputPath, scan.argv[1]);
  EXPECT_EQ(options.outputPath, scan.argv[2]);
}

TEST(CommandLine, TextsThatEndTheProcess) {
  std::vector<std::vector<std::string>> cases = {
      {"-?"}, {"-k?"}, {"--ver"}, {"--url"}, {"-t"}, {"-a", "-t"}, {"in", "--ver"},
  };
  if (slashStartsOptions()) {
    for (const char* arg : {"/?", "-/ver", "/-ver", "//ver", "//url", "/k?"}) {
      cases.push_back({arg});
    }
  }
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    Scan scan(args);
    testing::internal::CaptureStderr();
    int status = -1;
    try {
      scan.parse();
    } catch (const ProcessExit& exit) {
      status = exit.status;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
  }
}

}  // namespace
}  // namespace glifon
