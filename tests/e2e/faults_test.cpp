// Faults of the disk, the environment and the arguments: each run ends with its message and
// status 1, or with the right output, and never leaves a user's file cut short or changed
// when it fails.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::arg;
using e2e::onConsole;

// "Привет, мир" in koi8 and in cp866.
const std::string kKoi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2\n";
const std::string kCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0\n";
const std::string kReport = "input koi8->cp866, output cp866\n";
const std::string kSeparator = "------------------------\n";
const std::string kKeep = "keep me\n";

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

// A directory of its own inside the scratch directory, so that leftovers can be listed.
std::string makeDir(const std::string& name) {
  const std::string dir = e2e::scratchDir() + "/" + name;
  mkdir(dir.c_str(), 0755);
  return dir;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Whether this process can make a file in dir: the superuser can, whatever its mode says.
bool canCreateIn(const std::string& dir) {
  const std::string probe = dir + "/.probe";
  std::FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) return false;
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}

// Runs a shell command line; its exit status.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool onPosix() { return e2e::targetPlatform() == "posix"; }
bool onNt() { return e2e::targetPlatform() == "nt"; }

TEST(DiskFaults, OutputOnAFullDevice) {
  const std::string small = e2e::writeFile("small.txt", kKoi8);
  // Larger than the output buffer: the write fails part-way, not only at the close.
  const std::string large = e2e::writeFile("large.txt", repeated(kKoi8, 20000));
  const std::string table = e2e::writeFile("table", "abc\nxyz\n");
  const std::string full = arg("/dev/full");
  const std::string failure = "Error writing output file " + full + "\nNo space left on device\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-k", arg(small), full}, kReport + failure},
      {{"-k", arg(large), full}, kReport + failure},
      // With -a the report lines go into the output, so only the failure reaches stderr.
      {{"-ka", arg(small), full}, failure},
      {{"-k", "-a", arg(large), full}, failure},
      // A translation writes no report line.
      {{"-t", arg(table), arg(large), full}, failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const e2e::Result r = e2e::run(c.args);
    EXPECT_EQ(r.err, onConsole(c.err));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(DiskFaults, StandardOutputOnAFullDevice) {
  e2e::writeFile("in.txt", kKoi8);
  // The harness cannot put standard output on a device, so a shell does.
  EXPECT_EQ(shell("cd " + quoted(e2e::scratchDir()) + " && " + e2e::shellCommand() +
                  " -ka in.txt >/dev/full 2>err"),
            1);
  EXPECT_EQ(e2e::readFile(e2e::scratchDir() + "/err"),
            onConsole("Error writing standard output\nNo space left on device\n"));
}

TEST(DiskFaults, InputOrOutputThatCannotBeOpenedLeavesTheOutputAlone) {
  const std::string dir = makeDir("d");
  const std::string in = e2e::writeAt(dir + "/in.txt", kKoi8);
  const std::string out = dir + "/out.txt";
  // Windows opens no directory, and finds no path through a file.
  const std::string notADirectory = onNt() ? "No such file or directory\n" : "Not a directory\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-k", arg(dir + "/missing.txt"), arg(out)},
       "Can not open input file " + arg(dir + "/missing.txt") + "\nNo such file or directory\n"},
      {{"-k", arg(dir), arg(out)},
       onNt() ? "Can not open input file " + arg(dir) + "\nPermission denied\n"
              : "Can not read input file " + arg(dir) + "\nIs a directory\n"},
      {{"-k", "", arg(out)}, "Can not open input file \nNo such file or directory\n"},
      {{"-k", arg(in + "/x"), arg(out)},
       "Can not open input file " + arg(in + "/x") + "\n" + notADirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    e2e::writeAt(out, kKeep);
    const e2e::Result r = e2e::run(c.args);
    EXPECT_EQ(r.err, onConsole(c.err));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::readFile(out), kKeep);
    EXPECT_EQ(e2e::readFile(in), kKoi8);
  }

  // An output whose directory does not exist is reported before any text or report line.
  for (const std::string& missing : {dir + "/no/such/out.txt", in + "/out.txt"}) {
    SCOPED_TRACE(missing);
    const e2e::Result r = e2e::run({"-k", arg(in), arg(missing)});
    const std::string why =
        missing == in + "/out.txt" ? notADirectory : "No such file or directory\n";
    EXPECT_EQ(r.err, onConsole("Error creating output file " + arg(missing) + "\n" + why));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists(missing));
  }
  EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// The superuser may write in read-only directories and files: as the superuser, the cases
// that need them run the program as nobody (through setpriv), else as the user. (Not the
// Windows NT program: wine keeps its set-up in the home of the user who runs it.)
std::string userHeldByPermissions() { return geteuid() == 0 && !onNt() ? "nobody" : ""; }

// Runs -k in out with TMPDIR set, the output being an existing file or the input file itself:
// the tmpfile error, and both files as they were. asUser: the user to run as, if not the
// caller (the files are then that user's to write).
void expectSpoolNotCreated(const std::string& tmpdir, const std::string& why,
                           const std::string& asUser = "") {
  SCOPED_TRACE(tmpdir);
  const std::string dir = makeDir("d");
  const std::string in = dir + "/in.txt";
  const std::string out = dir + "/out.txt";
  for (const std::string& target : {out, in}) {
    e2e::writeAt(in, kKoi8);
    e2e::writeAt(out, kKeep);
    e2e::Invocation inv;
    if (!asUser.empty()) {
      chmod(dir.c_str(), 0777);
      chmod(in.c_str(), 0666);
      chmod(out.c_str(), 0666);
      inv.asUser = asUser;
    }
    inv.args = {"-k", arg(in), arg(target)};
    inv.env["TMPDIR"] = tmpdir;
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.err, onConsole("Error creating tmpfile: " + why + "\n"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(e2e::readFile(in), kKoi8);
    EXPECT_EQ(e2e::readFile(out), kKeep);
    EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"in.txt", "out.txt"}));
  }
}

const char kNoTmpdirOnNt[] =
    "the Windows NT build takes its temporary directory from TMP, which wine sets from its "
    "registry for every program";

TEST(DiskFaults, SpoolThatCannotBeCreated) {
  if (onNt()) GTEST_SKIP() << kNoTmpdirOnNt;
  const std::string aFile = e2e::writeAt(e2e::scratchDir() + "/plain-file", "x");
  expectSpoolNotCreated(e2e::scratchDir() + "/no-such-dir", "No such file or directory");
  expectSpoolNotCreated(aFile, "Not a directory");
  expectSpoolNotCreated(aFile + "/sub", "Not a directory");
}

TEST(DiskFaults, SpoolInAReadOnlyDirectory) {
  if (onNt()) GTEST_SKIP() << kNoTmpdirOnNt;
  const std::string locked = makeDir("locked");
  chmod(locked.c_str(), 0555);
  const std::string asUser = userHeldByPermissions();
  if (asUser.empty() && canCreateIn(locked)) {
    chmod(locked.c_str(), 0755);
    GTEST_SKIP() << "running as the superuser: a read-only directory takes new files";
  }
  expectSpoolNotCreated(locked, "Permission denied", asUser);
  chmod(locked.c_str(), 0755);
}

TEST(DiskFaults, SpoolThatCannotGrow) {
  if (onNt()) GTEST_SKIP() << "wine writes files of its own for the program, under the same limit";
  const std::string dir = makeDir("d");
  const std::string in = dir + "/in.txt";
  const std::string out = dir + "/out.txt";
  const std::string failure = "Error writing tmpfile: File too large\n";
  const unsigned long long limit = 256 * 1024;

  // A file of 430 KB is copied into the spool; so is one of 2.4 MB, which would otherwise be
  // read a second time, since a copy of it would not fit under the limit.
  for (const std::string& text : {repeated(kKoi8, 36000), repeated(kKoi8, 200000)}) {
    for (const std::string& target : {out, in}) {
      SCOPED_TRACE(target + " " + std::to_string(text.size()));
      e2e::writeAt(in, text);
      e2e::writeAt(out, kKeep);
      e2e::Invocation inv;
      inv.args = {"-k", arg(in), arg(target)};
      inv.fileSizeLimit = limit;
      const e2e::Result r = e2e::run(inv);
      EXPECT_EQ(r.err, onConsole(failure));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(e2e::readFile(in) == text);
      EXPECT_EQ(e2e::readFile(out), kKeep);
    }
  }

  // A text that fits the spool's buffer fails on the file all the same where a limit below
  // its length would not let it into one (the POSIX build tells the limit).
  if (e2e::targetPlatform() == "posix") {
    const std::string text = repeated(kKoi8, 300);
    for (const std::string& target : {out, in}) {
      SCOPED_TRACE(target + " small");
      e2e::writeAt(in, text);
      e2e::writeAt(out, kKeep);
      e2e::Invocation inv;
      inv.args = {"-k", arg(in), arg(target)};
      inv.fileSizeLimit = 1024;
      const e2e::Result r = e2e::run(inv);
      EXPECT_EQ(r.err, failure);
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(e2e::readFile(in) == text);
      EXPECT_EQ(e2e::readFile(out), kKeep);
    }
  }

  // Standard input through a pipe is copied whatever its length; nothing reaches standard
  // output.
  e2e::Invocation inv;
  inv.args = {"-k"};
  inv.input = repeated(kKoi8, 100000);
  inv.inputThroughPipe = true;
  inv.fileSizeLimit = limit;
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.err, onConsole(failure));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"in.txt", "out.txt"}));
}

// An output that names the input file: the POSIX build writes the text to a new file beside
// it, which takes the old one's place only once it is complete; the others write in place.
TEST(SameFileOutput, ReplacesTheFileWhateverItsSpelling) {
  const std::string dir = makeDir("d");
  const std::string file = dir + "/letter.txt";
  const std::string link = dir + "/link.txt";
  ASSERT_EQ(symlink("letter.txt", link.c_str()), 0);
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {file, file}, {file, dir + "/../d/./letter.txt"}, {file, link}, {link, file}, {link, link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    e2e::writeAt(file, kKoi8);
    chmod(file.c_str(), 0640);
    const e2e::Result r = e2e::run({"-k", arg(c.in), arg(c.out)});
    EXPECT_EQ(r.err, onConsole(kReport));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::readFile(file), kCp866);
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The link still leads to the same name, and nothing is left behind.
    char target[64] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "letter.txt");
    EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"letter.txt", "link.txt"}));
  }
}

TEST(SameFileOutput, WriteErrorPartWayLeavesTheFileAsItWas) {
  if (!onPosix()) GTEST_SKIP() << "only the POSIX build writes the input's file anew";
  const std::string dir = makeDir("d");
  const std::string file = dir + "/letter.txt";
  const std::string link = dir + "/link.txt";
  ASSERT_EQ(symlink("letter.txt", link.c_str()), 0);
  // 240 KB go through the spool; 1.5 MB are read a second time from the file itself, which
  // stays as it was until its new text is complete. Either fits under the limit; the output,
  // with its report lines, does not.
  for (const std::size_t copies : {20000, 125000}) {
    const std::string text = repeated(kKoi8, copies);
    for (const std::string& out : {file, link}) {
      SCOPED_TRACE(out + " " + std::to_string(text.size()));
      e2e::writeAt(file, text);
      e2e::Invocation inv;
      inv.args = {"-ka", arg(file), arg(out)};
      inv.fileSizeLimit = text.size() + 16;
      const e2e::Result r = e2e::run(inv);
      EXPECT_EQ(r.err, onConsole("Error writing output file " + arg(out) + "\nFile too large\n"));
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(e2e::readFile(file) == text);
      EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"letter.txt", "link.txt"}));
    }
    // Without the report lines the text fits, and replaces the file.
    e2e::Invocation inv;
    inv.args = {"-k", arg(file), arg(link)};
    inv.fileSizeLimit = text.size() + 16;
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(e2e::readFile(file) == repeated(kCp866, copies));
    EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"letter.txt", "link.txt"}));
  }

  // A separate output file gets what could be written, as before.
  const std::string other = dir + "/other.txt";
  const std::string text = repeated(kKoi8, 20000);
  e2e::writeAt(file, text);
  e2e::Invocation inv;
  inv.args = {"-ka", arg(file), arg(other)};
  inv.fileSizeLimit = text.size() + 16;
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.err, onConsole("Error writing output file " + arg(other) + "\nFile too large\n"));
  EXPECT_EQ(r.status, 1);
}

TEST(SameFileOutput, AFileWithTwoNamesIsWrittenInPlace) {
  // Both names keep showing one text.
  const std::string dir = makeDir("d");
  const std::string file = e2e::writeAt(dir + "/letter.txt", kKoi8);
  const std::string second = dir + "/second.txt";
  ASSERT_EQ(link(file.c_str(), second.c_str()), 0);
  const e2e::Result r = e2e::run({"-k", arg(file), arg(file)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(file), kCp866);
  EXPECT_EQ(e2e::readFile(second), kCp866);
}

TEST(SameFileOutput, WrittenInPlaceWhereNoNewFileMayBeMade) {
  const std::string dir = makeDir("d");
  const std::string locked = makeDir("locked");
  const std::string inLocked = e2e::writeAt(locked + "/letter.txt", kKoi8);
  // Large enough to be read a second time rather than copied into the spool.
  const std::string large = repeated(kKoi8, 125000);
  const std::string largeInLocked = e2e::writeAt(locked + "/large.txt", large);
  const std::string readOnly = e2e::writeAt(dir + "/read-only.txt", kKoi8);
  chmod(locked.c_str(), 0555);
  chmod(readOnly.c_str(), 0444);
  const std::string asUser = userHeldByPermissions();
  if (asUser.empty() && (canCreateIn(locked) || access(readOnly.c_str(), W_OK) == 0)) {
    chmod(locked.c_str(), 0755);
    GTEST_SKIP() << "running as the superuser: read-only directories and files are writable";
  }
  if (!asUser.empty()) {
    // The files are the other user's to write, the directories are not.
    chmod(inLocked.c_str(), 0666);
    chmod(largeInLocked.c_str(), 0666);
  }
  const auto runAs = [&asUser](const std::vector<std::string>& args) {
    e2e::Invocation inv;
    inv.args = args;
    inv.asUser = asUser;
    return e2e::run(inv);
  };
  // A directory that takes no new file: the file itself is still rewritten.
  e2e::Result r = runAs({"-k", arg(inLocked), arg(inLocked)});
  const e2e::Result largeRun = runAs({"-k", arg(largeInLocked), arg(largeInLocked)});
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(inLocked), kCp866);
  EXPECT_EQ(largeRun.status, 0);
  EXPECT_TRUE(e2e::readFile(largeInLocked) == repeated(kCp866, 125000));
  EXPECT_EQ(e2e::directoryEntries(locked), (std::vector<std::string>{"large.txt", "letter.txt"}));

  // A file its user may not write stays so: no new file takes its place.
  r = runAs({"-k", arg(readOnly), arg(readOnly)});
  EXPECT_EQ(r.err,
            onConsole("Error creating output file " + arg(readOnly) + "\nPermission denied\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::readFile(readOnly), kKoi8);
  EXPECT_EQ(e2e::directoryEntries(dir), (std::vector<std::string>{"read-only.txt"}));
}

// Windows takes a command line, and an environment variable, of at most 32767 characters.
std::size_t longArgument() { return onNt() ? 20 * 1000 : 100 * 1000; }
int manyArguments() { return onNt() ? 2000 : 5000; }
// What opening a path longer than any file name gives.
std::string nameTooLong() {
  return onNt() ? "No such file or directory\n" : "File name too long\n";
}

TEST(ArgumentFaults, LongManyEmptyAndHighBytes) {
  const std::string dir = makeDir("d");
  const std::string in = arg(e2e::writeAt(dir + "/in.txt", kKoi8));
  const std::string outPath = dir + "/out.txt";
  const std::string out = arg(outPath);
  const std::string longName(longArgument(), 'x');

  const struct {
    std::string label;
    std::vector<std::string> args;
    std::string err;
    int status;
    std::string written;  // what out holds afterwards
  } cases[] = {
      {"long input path",
       {"-k", longName, out},
       "Can not open input file " + longName + "\n" + nameTooLong(),
       1,
       kKeep},
      {"long output path",
       {"-k", in, longName},
       "Error creating output file " + longName + "\n" + nameTooLong(),
       1,
       kKeep},
      {"long letter run",
       {"-" + std::string(longArgument(), 'n') + "k", in, out},
       kReport,
       0,
       kCp866},
      {"empty output path",
       {"-k", in, ""},
       "Error creating output file \nNo such file or directory\n",
       1,
       kKeep},
      // A lone '-' is an option argument without letters.
      {"lone dash", {"-", "-k", "-", in, out}, kReport, 0, kCp866},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    e2e::writeAt(outPath, kKeep);
    const e2e::Result r = e2e::run(c.args);
    EXPECT_EQ(r.err, onConsole(c.err));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(e2e::readFile(outPath), c.written);
  }

  // Thousands of arguments: every option before the paths counts, no option after them does.
  std::vector<std::string> many;
  for (int i = 0; i < manyArguments(); ++i) many.push_back(i % 2 == 0 ? "-W" : "-K");
  many.push_back("-kD");
  many.push_back(in);
  many.push_back(out);
  for (int i = 0; i < manyArguments(); ++i) many.push_back(i % 2 == 0 ? "-W" : "-");
  e2e::Result r = e2e::run(many);
  EXPECT_EQ(r.err, onConsole(kReport));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(outPath), kCp866);

  // A path among them, even an empty one, is a third path: nothing is read or written.
  e2e::writeAt(outPath, kKeep);
  many.push_back("");
  r = e2e::run(many);
  EXPECT_EQ(r.err, onConsole("glifon: more than two paths; to convert many files in place use "
                             "--in-place FILE...\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::readFile(outPath), kKeep);
}

TEST(ArgumentFaults, UpperHalfBytes) {
  if (onNt()) {
    GTEST_SKIP() << "wine hands a Windows program its arguments and file names through a "
                    "character set, not as bytes";
  }
  const std::string dir = makeDir("d");
  const std::string in = arg(e2e::writeAt(dir + "/in.txt", kKoi8));
  const std::string outPath = dir + "/out.txt";

  // Upper-half bytes among the letters mean nothing.
  e2e::Result r = e2e::run({"-\x80\xFFk\xEA", in, arg(outPath)});
  EXPECT_EQ(r.err, onConsole(kReport));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(outPath), kCp866);

  // -q takes one as its special character: "\xFF" "C1" decodes to 0xC1, koi8 for "а"; an
  // 0xFF that starts no escape stays, and is koi8 for "Ъ".
  r = e2e::run({"-kq\xFF"},
               "\xFF"
               "C1\xFF"
               "4");
  EXPECT_EQ(r.out, onConsole("\xA0\x9A"
                             "4"));
  EXPECT_EQ(r.status, 0);

  // Paths in upper-half bytes are used as given, in messages too.
  const std::string koi8In = e2e::writeAt(dir + "/\xF0\xC9\xD3\xD8\xCD\xCF.txt", kKoi8);
  const std::string koi8Out = dir + "/\xEF\xD4\xD7\xC5\xD4.txt";
  r = e2e::run({"-k", arg(koi8In), arg(koi8Out)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(koi8Out), kCp866);
  const std::string missing = arg(dir + "/\xF0\xD2\xC9.txt");
  r = e2e::run({"-k", missing, arg(outPath)});
  EXPECT_EQ(r.err,
            onConsole("Can not open input file " + missing + "\nNo such file or directory\n"));
  EXPECT_EQ(r.status, 1);
}

TEST(ArgumentFaults, LongAndManyTransfileSearchPaths) {
  makeDir("tables");
  e2e::writeFile("tables/table", "abc\nxyz\n");
  const std::string in = arg(e2e::writeFile("in.txt", "cab\n"));
  const std::string outPath = e2e::scratchDir() + "/out.txt";

  // Entries relative to the working directory, the scratch directory, mean the same on
  // every build.
  std::string thousands;
  for (int i = 0; i < manyArguments(); ++i) thousands += "missing-" + std::to_string(i) + ";";
  const std::string tenK(10 * 1024, 'x');
  const std::string lists[] = {
      thousands + "tables",
      tenK + ";" + tenK + "/;;" + tenK + ":;tables",
      std::string(3000, ';') + "tables;" + tenK,
  };
  for (const std::string& list : lists) {
    SCOPED_TRACE(list.substr(0, 40));
    e2e::Invocation inv;
    inv.args = {"-t", "table", in, arg(outPath)};
    inv.env["GLIFONPATH"] = list;
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::readFile(outPath), "zxy\n");
  }

  // A transfile name too long for any path is looked for everywhere, found nowhere, and
  // reported; the output is never opened.
  const std::string longName(longArgument(), 't');
  e2e::writeAt(outPath, kKeep);
  e2e::Invocation inv;
  inv.args = {"-t", longName, in, arg(outPath)};
  inv.env["GLIFONPATH"] = onNt() ? thousands : thousands + tenK;
  const e2e::Result r = e2e::run(inv);
  const std::string tail = onConsole("Transfile " + longName + " not opened\n" + nameTooLong());
  EXPECT_TRUE(r.err.size() >= tail.size() &&
              r.err.compare(r.err.size() - tail.size(), tail.size(), tail) == 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::readFile(outPath), kKeep);
}

}  // namespace
