// Translation through a transfile: the map, its format checks, where the file is looked for,
// and what the other options change (nothing but -q).

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

// Each byte of the first line maps to the byte at the same position in the second: a to x, b to y,
// c to z. Bytes the first line lacks stay as they are, so "cab d" becomes "zxy d".
const std::string kTable = "abc\nxyz\n";

// Line ends here are plain LF; callers pass the joined text through onConsole before comparing it.
std::string notOpened(const std::string& name) {
  return "Transfile " + name + " not opened\n" + std::strerror(ENOENT) + "\n";
}

// Whether the program runs directly, so that its own directory is the one the test sees.
bool runsNatively() {
  // An empty variable counts the same as an unset one: no launcher.
  const char* launcher = std::getenv("GLIFON_LAUNCHER");
  return launcher == nullptr || *launcher == '\0';
}

// The result has no slash at its end, so the caller adds one. A path without a slash comes back
// whole, since rfind then gives npos.
std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string realPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it is copied into a string
  // and then freed here. A path that does not resolve is returned unchanged.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result = resolved;
  std::free(resolved);
  return result;
}

std::string makeDir(const std::string& name) {
  const std::string path = e2e::scratchDir() + "/" + name;
  mkdir(path.c_str(), 0755);
  return path;
}

// Removes GLIFONPATH from the program's environment, so that a list set on the tester's machine
// cannot supply a table the case did not write.
e2e::Invocation withoutSearchPath(std::vector<std::string> args, std::string input = "") {
  e2e::Invocation inv;
  inv.args = std::move(args);
  inv.input = std::move(input);
  inv.unsetEnv = {"GLIFONPATH"};
  return inv;
}

struct TranslateCase {
  const char* what;
  std::map<std::string, std::string> files;  // in the working directory
  std::vector<std::string> args;
  std::string input;  // on standard input
  std::string out;
};

TEST(Transfile, TranslatesEveryByteThroughTheMap) {
  const std::map<std::string, std::string> table = {{"tbl", kTable}, {"in", "cab d\n"}};
  const TranslateCase cases[] = {
      {"named input", table, {"-t", "tbl", "in"}, "", "zxy d\n"},
      {"standard input", {{"tbl", kTable}}, {"-t", "tbl"}, "cab d\n", "zxy d\n"},
      {"code page letters change nothing", table, {"-kW", "-t", "tbl", "in"}, "", "zxy d\n"},
      {"-n and -a change nothing", table, {"-n", "-a", "-t", "tbl", "-i", "in"}, "",
       "zxy d\n"},
      {"letters after t are ignored", table, {"-tK", "tbl", "in"}, "", "zxy d\n"},
      {"the map applies to the decoded bytes",
       {{"tbl", kTable}, {"in", "=63=61b=\n d=3D\n"}}, {"-q", "-t", "tbl", "in"}, "",
       "zxy d=\n"},
      {"the later transfile replaces the earlier",
       {{"t1", "a\n1\n"}, {"t2", "a\n2\n"}, {"in", "ab"}}, {"-t", "t1", "-t", "t2", "in"}, "",
       "2b"},
      {"line ends are normalised before the map", {{"tbl", kTable}, {"in", "a\r\nb\rc"}},
       {"-t", "tbl", "in"}, "", "x\ny\nz"},
      {"LF mapped by a line 2 without line end", {{"tbl", "\n|"}, {"in", "a\nb\n"}},
       {"-t", "tbl", "in"}, "", "a|b|"},
      {"upper half and lower half alike",
       {{"tbl", "\xC1\x01\n\xE1\x02\n"}, {"in", std::string("\xC1\x01\xC2\x00", 4)}},
       {"-t", "tbl", "in"}, "", std::string("\xE1\x02\xC2\x00", 4)},
      {"empty input", {{"tbl", kTable}, {"in", ""}}, {"-t", "tbl", "in"}, "", ""},
      // Only '-' starts an option here, so a name may start with '/'.
      {"an absolute name", table, {"-t", e2e::scratchDir() + "/tbl", "in"}, "", "zxy d\n"},
  };
  for (const TranslateCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases share the names tbl and in, so each writes its own bytes over those of the case
    // before.
    for (const auto& [name, bytes] : c.files) e2e::writeFile(name, bytes);
    const e2e::Result r = e2e::run(withoutSearchPath(c.args, c.input));
    EXPECT_EQ(r.out, e2e::onConsole(c.out));
    // A translation prints no report line, unlike a conversion between code pages.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Transfile, WritesANamedOutputFile) {
  e2e::writeFile("tbl", kTable);
  e2e::writeFile("in", "cab\n");
  const std::string out = e2e::scratchDir() + "/out";
  const e2e::Result r = e2e::run(withoutSearchPath({"-t", "tbl", "in", e2e::arg(out)}));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The file is compared with plain LF, without the onConsole step that standard output needs.
  EXPECT_EQ(e2e::readFile(out), "zxy\n");
}

// The name is given to -t. The two cases that cannot be opened have a slash in it: a plain name
// would also be tried beside the program, and that path would come before the message.
struct FailureCase {
  const char* what;
  std::map<std::string, std::string> files;
  std::string name;
  std::string err;
};

TEST(Transfile, RejectsWhatItCannotOpenOrRead) {
  const FailureCase cases[] = {
      {"a path that does not exist", {}, "./missing", notOpened("./missing")},
      {"a directory in the name", {}, "no/such", notOpened("no/such")},
      {"empty", {{"tbl", ""}}, "tbl", "Incorrect transfile format\n"},
      {"one line", {{"tbl", "abc\n"}}, "tbl", "Incorrect transfile format\n"},
      {"different lengths", {{"tbl", "abc\nxy\n"}}, "tbl", "Incorrect transfile format\n"},
      {"256 symbols and LF",
       {{"tbl", std::string(256, 'a') + "\n" + std::string(256, 'b') + "\n"}}, "tbl",
       "Incorrect transfile format\n"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, bytes] : c.files) e2e::writeFile(name, bytes);
    const e2e::Result r = e2e::run(withoutSearchPath({"-t", c.name}, "abc\n"));
    // The input holds letters the tables name, so empty output shows that nothing is written
    // before the transfile has been accepted.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, e2e::onConsole(c.err));
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Transfile, AcceptsTheLongestLine) {
  // 255 symbols and the LF are the most a line may hold; 256 symbols are refused in the test
  // above. The repeated pairs all say a to b, so duplicates do not conflict.
  e2e::writeFile("tbl", std::string(255, 'a') + "\n" + std::string(255, 'b') + "\n");
  const e2e::Result r = e2e::run(withoutSearchPath({"-t", "tbl"}, "a-a"));
  EXPECT_EQ(r.out, "b-b");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Transfile, AFailureLeavesTheOutputFileAlone) {
  e2e::writeFile("tbl", "abc\n");
  e2e::writeFile("in", "cab\n");
  // The output exists beforehand, so opening it for writing before the table is checked would show
  // as lost text.
  const std::string out = e2e::writeFile("out", "keep");
  const e2e::Result r = e2e::run(withoutSearchPath({"-t", "tbl", "in", e2e::arg(out)}));
  EXPECT_EQ(r.err, e2e::onConsole("Incorrect transfile format\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::readFile(out), "keep");
}

TEST(Transfile, SearchesTheCurrentDirectoryThenTheList) {
  // The program runs in a directory of its own, which at first holds no table. Each table maps a
  // to a different digit, so the output tells which file was used.
  const std::string work = makeDir("work");
  const std::string listed = makeDir("listed");
  const std::string other = makeDir("other");
  e2e::writeFile("listed/tbl", "a\n2\n");
  // The colon is part of the file name: the entry ending in "pre:" joined directly to "tbl" gives
  // this file, while an added slash would look for "pre:/tbl".
  e2e::writeFile("pre:tbl", "a\n3\n");
  e2e::writeFile("other/sub", "a\n4\n");
  mkdir((other + "/x").c_str(), 0755);
  e2e::writeFile("other/x/tbl", "a\n5\n");

  struct Case {
    const char* what;
    std::string name;
    std::string glifonPath;
    std::string out;
  };
  const Case cases[] = {
      {"from the list, empty entries skipped", "tbl",
       ";;" + e2e::scratchDir() + "/none;" + listed + "/;", "2"},
      {"an entry ending in a colon takes no separator", "tbl", e2e::scratchDir() + "/pre:",
       "3"},
      {"an entry without a separator gets one", "sub", listed + ";" + other, "4"},
  };
  // These cases must run before work/tbl is written, or the current directory would answer the
  // first two with 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::Invocation inv;
    inv.args = {"-t", c.name};
    inv.input = "a";
    inv.env = {{"GLIFONPATH", c.glifonPath}};
    inv.workDir = work;
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }

  // The current directory comes first.
  e2e::writeFile("work/tbl", "a\n1\n");
  e2e::Invocation inv;
  inv.args = {"-t", "tbl"};
  inv.input = "a";
  inv.env = {{"GLIFONPATH", listed}};
  inv.workDir = work;
  EXPECT_EQ(e2e::run(inv).out, "1");

  // A name with a slash is opened as it stands, and never looked for in the list.
  inv.args = {"-t", "x/tbl"};
  // This directory does hold x/tbl, so a lookup in the list would succeed and print 5 instead of
  // failing.
  inv.env = {{"GLIFONPATH", other}};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::onConsole(notOpened("x/tbl")));
  EXPECT_EQ(r.status, 1);
}

// Found by no search step, the transfile is looked for beside the program. The path tried
// goes to standard error on a line of its own, never into the text on standard output.
TEST(Transfile, ANameFoundNowhereIsTriedBesideTheProgram) {
  const std::string work = makeDir("work");
  // The cast gives all three elements the type const char*; a bare nullptr would stop the list's
  // type from being deduced.
  for (const char* glifonPath : {static_cast<const char*>(nullptr), "", ";;"}) {
    SCOPED_TRACE(glifonPath == nullptr ? "not set" : glifonPath);
    e2e::Invocation inv;
    inv.args = {"-t", "no-such-table"};
    inv.input = "abc\n";
    inv.workDir = work;
    if (glifonPath == nullptr) {
      inv.unsetEnv = {"GLIFONPATH"};
    } else {
      inv.env = {{"GLIFONPATH", glifonPath}};
    }
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    // Only the end of the text is known for every way of running the program, as the directory
    // before the name depends on where it runs.
    const std::string tail = e2e::onConsole("no-such-table\n" + notOpened("no-such-table"));
    // Stops the test on a shorter text, where the unsigned subtraction below would wrap and substr
    // would throw.
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
    if (runsNatively()) {
      EXPECT_EQ(r.err, directoryOf(realPath(e2e::programPath())) + "/" + tail);
    }
  }
}

TEST(Transfile, PathsOfAnyLength) {
  const std::string work = makeDir("work");
  // 300 bytes is over the usual limit of 255 for one file name, so even the short path beside the
  // program fails, and with the length error.
  const std::string name(300, 'n');
  e2e::Invocation inv;
  inv.args = {"-t", name};
  inv.input = "abc\n";
  inv.workDir = work;
  // Joined with the name, the entries give paths of 5301 and 20302 bytes. The first needs a
  // separator added and the second brings its own, so both ways of joining meet a long path.
  inv.env = {{"GLIFONPATH", std::string(5000, 'd') + ";/" + std::string(20000, 'e') + "/"}};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  // Windows answers a path over its length limit as one that does not exist.
  const int error = e2e::targetPlatform() == "nt" ? ENOENT : ENAMETOOLONG;
  const std::string tail = e2e::onConsole(name + "\nTransfile " + name + " not opened\n" +
                                          std::strerror(error) + "\n");
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

// Runs a copy of the program found on PATH, so that its first argument names no directory.
TEST(Transfile, TheProgramDirectoryIsWhereTheExecutableIs) {
  if (!runsNatively()) GTEST_SKIP() << "needs the program to run directly";
  // Links are resolved because the path is later compared with the one the program reports.
  const std::string bin = realPath(makeDir("bin"));
  const std::string work = makeDir("work");
  const std::string copy = bin + "/glifon";
  e2e::writeFile("bin/glifon", e2e::readFile(e2e::programPath()));
  // The copy needs execute permission to run. This check comes before the environment is changed,
  // so stopping here leaves nothing to restore.
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  // The table lies only beside the copy, not in the working directory, so no other step can find
  // it.
  e2e::writeFile("bin/tbl", kTable);

  const char* saved = std::getenv("GLIFON_PROGRAM");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  setenv("GLIFON_PROGRAM", "glifon", 1);
  e2e::Invocation inv;
  inv.args = {"-t", "tbl"};
  inv.input = "cab\n";
  inv.workDir = work;
  inv.unsetEnv = {"GLIFONPATH"};
  // PATH holds this one directory, so the bare name can only lead to the copy.
  inv.env = {{"PATH", bin}};
  const e2e::Result r = e2e::run(inv);
  // Restored before the checks so that later tests see the old value; a variable that was unset is
  // removed, not left empty.
  if (saved != nullptr) {
    setenv("GLIFON_PROGRAM", previous.c_str(), 1);
  } else {
    unsetenv("GLIFON_PROGRAM");
  }

  EXPECT_EQ(r.out, "zxy\n");
  // The path tried is reported even when the table is found there, so standard error is not empty
  // on this success.
  EXPECT_EQ(r.err, bin + "/tbl\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
