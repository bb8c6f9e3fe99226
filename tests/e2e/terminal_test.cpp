// The program with its standard output on a terminal. Where the locale's character set is not
// UTF-8, or an output page is named, the terminal gets what a file or a pipe gets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/expected_texts.h"
#include "e2e/harness.h"
#include "e2e/posix/terminal_run.h"

namespace {

// "Привет, мир! Это обычный текст на русском языке, в нём много слов." in cp866.
const std::string kCp866Text =
    "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! \x9D\xE2\xAE \xAE\xA1\xEB\xE7\xAD\xEB\xA9 "
    "\xE2\xA5\xAA\xE1\xE2 \xAD\xA0 \xE0\xE3\xE1\xE1\xAA\xAE\xAC \xEF\xA7\xEB\xAA\xA5, \xA2 "
    "\xAD\xF1\xAC \xAC\xAD\xAE\xA3\xAE \xE1\xAB\xAE\xA2.\n";

struct Case {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

TEST(OnATerminal, WithoutAUtf8LocaleOrWithANamedPageAsIntoAFile) {
  // The Windows NT build runs under wine, whose console is not this terminal.
  if (e2e::targetPlatform() == "nt") GTEST_SKIP() << "a terminal of this host";
  const std::string report = "input cp866->cp866, output cp866\n";
  const Case cases[] = {
      {{"--help"}, {}, "", e2e::kHelp, "", 0},
      {{}, {}, kCp866Text, kCp866Text, report, 0},
      {{}, {{"LANG", "C"}}, kCp866Text, kCp866Text, report, 0},
      {{"-D"}, {{"LANG", "C.UTF-8"}}, kCp866Text, kCp866Text, report, 0},
      {{"-dD"}, {{"LC_ALL", "C.UTF-8"}}, "a\nb\n", "a\nb\n", report, 0},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    for (const auto& [name, value] : c.env) label += name + "=" + value + " ";
    SCOPED_TRACE(label);
    e2e::terminal::Invocation invocation;
    invocation.argv = {e2e::programPath()};
    invocation.argv.insert(invocation.argv.end(), c.args.begin(), c.args.end());
    invocation.env = c.env;
    invocation.input = c.input;
    invocation.workDir = e2e::scratchDir();
    const e2e::terminal::Result r = e2e::terminal::run(invocation);
    EXPECT_EQ(r.out, e2e::onConsole(c.out));
    EXPECT_EQ(r.err, e2e::onConsole(c.err));
    EXPECT_EQ(r.status, c.status);
  }
}

// With no input path and standard input on a terminal, one line says what the program waits
// for before it waits; nowhere else.
TEST(OnATerminal, AHintBeforeReadingStandardInput) {
  if (e2e::targetPlatform() == "nt") GTEST_SKIP() << "a terminal of this host";
  const std::string hint =
      "glifon: reading standard input (end it with Ctrl-D); glifon --help for help\n";
  const std::string report = "input cp866->cp866, output cp866\n";
  struct HintCase {
    std::vector<std::string> args;
    bool inputOnTerminal;
    std::string out;
    std::string err;
  } cases[] = {
      {{}, true, "plain text\n", hint + report},
      {{"-h"}, true, "plain text\n", hint + report},
      {{"-k"}, true, "plain text\n", hint + "input koi8->cp866, output cp866\n"},
      {{}, false, "plain text\n", report},
      {{"--help"}, true, e2e::kHelp, ""},
      {{"--list"}, true, "-: ascii\n", hint},
  };
  for (const HintCase& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    SCOPED_TRACE(label + (c.inputOnTerminal ? "typed" : "from a file"));
    e2e::terminal::Invocation invocation;
    invocation.argv = {e2e::programPath()};
    invocation.argv.insert(invocation.argv.end(), c.args.begin(), c.args.end());
    invocation.input = "plain text\n";
    invocation.inputOnTerminal = c.inputOnTerminal;
    invocation.workDir = e2e::scratchDir();
    const e2e::terminal::Result r = e2e::terminal::run(invocation);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
  }
  // An input file: no hint, though standard input is a terminal.
  const std::string in = e2e::writeFile("in.txt", "plain text\n");
  e2e::terminal::Invocation invocation;
  invocation.argv = {e2e::programPath(), e2e::arg(in)};
  invocation.inputOnTerminal = true;
  invocation.workDir = e2e::scratchDir();
  const e2e::terminal::Result r = e2e::terminal::run(invocation);
  EXPECT_EQ(r.err, report);
  EXPECT_EQ(r.out, "plain text\n");
}

// What a terminal shows of text written with "\r" (back to the line's start) and "\x1b[K"
// (clear to the line's end), as a batch's count of files done writes it.
std::string shownOnTerminal(const std::string& written) {
  std::string screen;
  std::size_t lineStart = 0;
  std::size_t column = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c == '\r') {
      column = 0;
    } else if (written.compare(i, 3, "\x1b[K") == 0) {
      screen.resize(lineStart + column);
      i += 2;
    } else if (c == '\n') {
      screen.resize(lineStart + column);
      screen += '\n';
      lineStart = screen.size();
      column = 0;
    } else {
      if (lineStart + column < screen.size()) {
        screen[lineStart + column] = c;
      } else {
        screen += c;
      }
      ++column;
    }
  }
  return screen;
}

// On a terminal a batch shows how many files are done on one line of standard error, which
// each report line replaces and which is gone at the end. (The test build shows it from the
// first file on; the program shows it once a batch has taken a second.)
TEST(OnATerminal, ABatchCountsTheFilesDone) {
  if (e2e::targetPlatform() != "posix" || e2e::seamProgramPath().empty()) {
    GTEST_SKIP() << "needs the POSIX test build with seams";
  }
  const std::string dir = e2e::scratchDir();
  const std::string koi8 = e2e::readFile(e2e::samplePath("note.koi8"));
  const std::string lines =
      "a.txt: input koi8->cp866, output cp866\n"
      "b.txt: input koi8->cp866, output cp866\n"
      "c.txt: input koi8->cp866, output cp866\n";
  for (const char* jobs : {"--jobs=1", "--jobs=2"}) {
    SCOPED_TRACE(jobs);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) e2e::writeAt(dir + "/" + name, koi8);
    e2e::terminal::Invocation invocation;
    invocation.argv = {e2e::seamProgramPath(), "--in-place", jobs, "a.txt", "b.txt", "c.txt"};
    invocation.env["GLIFON_TEST_PROGRESS"] = "at-once";
    invocation.errorOnTerminal = true;
    invocation.workDir = dir;
    const e2e::terminal::Result r = e2e::terminal::run(invocation);
    EXPECT_EQ(r.status, 0);
    if (std::string(jobs) == "--jobs=1") {
      EXPECT_NE(r.out.find("\rglifon: 1 of 3 files\x1b[K"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("\rglifon: 2 of 3 files\x1b[K"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("3 of 3"), std::string::npos) << r.out;
    EXPECT_EQ(shownOnTerminal(r.out), lines) << r.out;
  }
  // Into a file or a pipe, never.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) e2e::writeAt(dir + "/" + name, koi8);
  e2e::terminal::Invocation invocation;
  invocation.argv = {e2e::seamProgramPath(), "--in-place", "--jobs=1", "a.txt", "b.txt", "c.txt"};
  invocation.env["GLIFON_TEST_PROGRESS"] = "at-once";
  invocation.workDir = dir;
  const e2e::terminal::Result r = e2e::terminal::run(invocation);
  EXPECT_EQ(r.err, lines);
  EXPECT_EQ(r.out, "");
}

}  // namespace
