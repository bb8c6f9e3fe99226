#include "e2e/posix/terminal_run.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {
namespace terminal {
namespace {

struct Case {
  const char* script;  // for sh -c
  std::map<std::string, std::string> env;
  std::string input;
  std::string out;
  std::string err;
  int status;
};

Result runScript(const Case& c) {
  Invocation invocation;
  invocation.argv = {"sh", "-c", c.script};
  invocation.env = c.env;
  invocation.input = c.input;
  return run(invocation);
}

TEST(TerminalRunTest, OutputOnATerminalByteForByte) {
  const Case cases[] = {
      // Standard output is the terminal; standard input and error are not.
      {"test -t 1 && printf tty", {}, "", "tty", "", 0},
      {"test -t 0 || printf 'not input'", {}, "", "not input", "", 0},
      {"test -t 2 || printf 'not error'", {}, "", "not error", "", 0},
      // No LF -> CR LF, no byte changed, no byte lost.
      {"printf 'a\\nb\\r\\n\\200\\377\\000z\\n\\n'",
       {},
       "",
       std::string("a\nb\r\n\x80\xFF\0z\n\n", 11),
       "",
       0},
      // Standard input arrives as given, and is not echoed.
      {"cat",
       {},
       std::string("line 1\nline 2\r\n\x01\x7F\xFE", 19),
       std::string("line 1\nline 2\r\n\x01\x7F\xFE", 19),
       "",
       0},
      // Standard error and the status apart from the output.
      {"printf out; printf 'err\\n' >&2; exit 3", {}, "", "out", "err\n", 3},
      {"kill -TERM $$", {}, "", "", "", 128 + 15},
      // The environment as given, the locale only as the case states it.
      {"printf '%s|%s|%s' \"$LANG\" \"${LC_ALL-unset}\" \"$X\"",
       {{"LANG", "C.UTF-8"}, {"X", "y z"}},
       "",
       "C.UTF-8|unset|y z",
       "",
       0},
      // The terminal is the controlling one, 80 by 24, with output processing and echo off.
      {"stty size </dev/tty", {}, "", "24 80\n", "", 0},
      {"stty -a </dev/tty | tr ' ;' '\\n\\n' | grep -x -e -opost -e -echo",
       {},
       "",
       "-opost\n-echo\n",
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Result r = runScript(c);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(TerminalRunTest, AllOfALargeOutputArrives) {
  Invocation invocation;
  invocation.argv = {"sh", "-c", "head -c 300000 /dev/zero | tr '\\000' 'x'; printf '\\n'"};
  const Result r = run(invocation);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), 300001u);
  EXPECT_EQ(r.out, std::string(300000, 'x') + "\n");
}

TEST(TerminalRunTest, AProgramThatIsNotThere) {
  Invocation invocation;
  invocation.argv = {"/nonexistent/program"};
  EXPECT_EQ(run(invocation).status, 127);
  invocation.argv.clear();
  EXPECT_THROW(run(invocation), std::runtime_error);
}

}  // namespace
}  // namespace terminal
}  // namespace e2e
