// The user's file exists whole, with its old text or the complete new one, at every moment
// of a run that rewrites it: when the run succeeds, is interrupted at any of its named points,
// or cannot write; and no temporary file is left beside it or in the temporary directory,
// except a complete copy that could not be copied over, which is named to the user.
//
// The interrupts come from the test build's seams (platform/test_seam.h) at fixed points of
// the run, never from timed signals. Cases that need another user run the program through
// setpriv as nobody, and so need the superuser.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// "Привет, мир" in koi8 and in cp866.
const std::string kKoi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2\n";
const std::string kCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0\n";
const std::string kReport = "input koi8->cp866, output cp866\n";
// The same text written as UTF-8, longer than its input: "Привет, мир".
const std::string kUtf8 =
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80\n";
const std::string kUtf8Report = "input koi8->cp866, output utf-8\n";
const char kKeptNotice[] = "The converted text is in ";

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

std::string makeDir(const std::string& path, mode_t mode = 0755) {
  mkdir(path.c_str(), 0755);
  chmod(path.c_str(), mode);
  return path;
}

bool isRoot() { return geteuid() == 0; }

// The path named after kKeptNotice at the end of a message, or empty.
std::string keptPath(const std::string& err) {
  const std::size_t at = err.rfind(kKeptNotice);
  if (at == std::string::npos || err.empty() || err.back() != '\n') return std::string();
  const std::size_t from = at + sizeof kKeptNotice - 1;
  return err.substr(from, err.size() - 1 - from);
}

enum class Naming {
  kSamePath,           // glifon f f
  kDotSlash,           // glifon letter.txt ./letter.txt
  kSymbolicLink,       // the output is a link to the input
  kHardLink,           // the output is another name of the input
  kIdentityDiffers,    // one file the identity check takes for two (a second mount of it)
  kReadOnlyDir,        // the file may be written, its directory takes no new file
  kStickyDir,          // another user's file in a sticky directory such as /tmp
  kOthersFileOpenDir,  // another user's file in a directory anyone may write
};

struct Row {
  const char* label;
  Naming naming;
  // The new text goes through a complete copy in TMPDIR that is then copied over the
  // original (otherwise a new file beside it takes its place by rename).
  bool copiedOver;
  // Run as nobody on a file of the superuser's (needs the superuser to set up).
  bool otherUser;
};

const Row kRows[] = {
    {"same path", Naming::kSamePath, false, false},
    {"./ path", Naming::kDotSlash, false, false},
    {"symbolic link", Naming::kSymbolicLink, false, false},
    {"hard link", Naming::kHardLink, true, false},
    {"identity check answers different", Naming::kIdentityDiffers, true, false},
    {"read-only directory", Naming::kReadOnlyDir, true, true},
    {"sticky directory, another user", Naming::kStickyDir, true, true},
    {"another user's file, open directory", Naming::kOthersFileOpenDir, true, true},
};

enum class Outcome { kSuccess, kSpoolDone, kHalfOutput, kCopyOverBegun, kWriteFailure };

struct Column {
  const char* label;
  Outcome outcome;
  const char* interrupt;  // GLIFON_TEST_INTERRUPT, or null
};

const Column kColumns[] = {
    {"success", Outcome::kSuccess, nullptr},
    {"interrupted: spool done", Outcome::kSpoolDone, "spool-done"},
    {"interrupted: half the output written", Outcome::kHalfOutput, "half-output"},
    {"interrupted: copy-over begun", Outcome::kCopyOverBegun, "copy-over"},
    {"write failure", Outcome::kWriteFailure, nullptr},
};

struct CaseFiles {
  std::string dir;     // holds the file and its other names
  std::string tmp;     // TMPDIR of the run
  std::string file;    // the input
  std::string output;  // the output argument
  std::string second;  // the hard link, or empty
  e2e::Invocation inv;
};

// A fresh directory per case, holding the file under the row's names.
CaseFiles prepare(const Row& row, const std::string& text, int caseNumber) {
  CaseFiles s;
  const std::string base = makeDir(e2e::scratchDir() + "/case" + std::to_string(caseNumber));
  s.dir = makeDir(base + "/d");
  s.tmp = makeDir(base + "/tmp", 01777);
  s.file = e2e::writeAt(s.dir + "/letter.txt", text);
  s.output = s.file;
  s.inv.args = {"-k", s.file, s.file};
  s.inv.env["TMPDIR"] = s.tmp;
  s.inv.program = e2e::seamProgramPath();
  switch (row.naming) {
    case Naming::kSamePath:
      break;
    case Naming::kDotSlash:
      s.inv.workDir = s.dir;
      s.output = "./letter.txt";
      s.inv.args = {"-k", "letter.txt", s.output};
      break;
    case Naming::kSymbolicLink:
      s.output = s.dir + "/link.txt";
      symlink("letter.txt", s.output.c_str());
      s.inv.args = {"-k", s.file, s.output};
      break;
    case Naming::kHardLink:
      s.second = s.dir + "/second.txt";
      link(s.file.c_str(), s.second.c_str());
      s.output = s.second;
      s.inv.args = {"-k", s.file, s.output};
      break;
    case Naming::kIdentityDiffers:
      s.inv.env["GLIFON_TEST_IDENTITY"] = "different";
      break;
    case Naming::kReadOnlyDir:
      chmod(s.file.c_str(), 0666);
      chmod(s.dir.c_str(), 0555);
      break;
    case Naming::kStickyDir:
      chmod(s.file.c_str(), 0666);
      chmod(s.dir.c_str(), 01777);
      break;
    case Naming::kOthersFileOpenDir:
      chmod(s.file.c_str(), 0666);
      chmod(s.dir.c_str(), 0777);
      break;
  }
  if (row.otherUser) s.inv.asUser = "nobody";
  return s;
}

void expectOnlyOriginalNames(const CaseFiles& s, const std::vector<std::string>& names) {
  EXPECT_EQ(e2e::directoryEntries(s.dir), names);
  EXPECT_EQ(e2e::directoryEntries(s.tmp), std::vector<std::string>{});
}

TEST(FileSafety, RewriteTable) {
  if (e2e::targetPlatform() != "posix") {
    GTEST_SKIP() << "only the POSIX build tells files apart and rewrites them through a copy";
  }
  if (e2e::seamProgramPath().empty()) {
    GTEST_SKIP() << "no test build with seams (another program is under test)";
  }
  const struct {
    const char* label;
    std::size_t copies;
  } sizes[] = {
      // Longer than any message, which goes to a file under the same size limit.
      {"small", 100},
      // Over 1 MiB: a file of that size to a new path would be read a second time.
      {"1.2 MB", 1200 * 1000 / kKoi8.size()},
  };
  // The output in cp866, as long as the input, and in UTF-8, longer than it.
  const struct {
    const char* label;
    const char* letters;
    const std::string& text;
    const std::string& report;
  } forms[] = {{"", "-k", kCp866, kReport}, {"UTF-8, ", "-kU", kUtf8, kUtf8Report}};
  int caseNumber = 0;
  // Unfinished files unnamed (O_TMPFILE), and named from the start as where the file system
  // has no unnamed files.
  for (const bool named : {false, true}) {
    for (const auto& form : forms) {
      for (const auto& size : sizes) {
        const std::string text = repeated(kKoi8, size.copies);
        const std::string converted = repeated(form.text, size.copies);
        for (const Row& row : kRows) {
          // Without the superuser there is no other user's file to make; a read-only directory
          // of one's own still takes no new file.
          if (row.otherUser && !isRoot() && row.naming != Naming::kReadOnlyDir) continue;
          for (const Column& column : kColumns) {
            SCOPED_TRACE(std::string(named ? "named, " : "") + form.label + size.label + ", " +
                         row.label + ", " + column.label);
            CaseFiles s = prepare(row, text, ++caseNumber);
            s.inv.args[0] = form.letters;
            if (named) s.inv.env["GLIFON_TEST_UNNAMED_FILES"] = "off";
            const std::vector<std::string> names = e2e::directoryEntries(s.dir);
            struct stat before;
            ASSERT_EQ(stat(s.file.c_str(), &before), 0);
            if (!isRoot()) s.inv.asUser.clear();
            if (column.interrupt != nullptr) s.inv.env["GLIFON_TEST_INTERRUPT"] = column.interrupt;
            if (column.outcome == Outcome::kWriteFailure) {
              // The input fits under the limit, the output with its report lines does not.
              s.inv.args[0] = std::string(form.letters) + "a";
              s.inv.fileSizeLimit = text.size() + 16;
            }
            const e2e::Result r = e2e::run(s.inv);
            const std::string now = e2e::readFile(s.file);
            switch (column.outcome) {
              case Outcome::kSuccess:
                EXPECT_EQ(r.err, form.report);
                EXPECT_EQ(r.status, 0);
                EXPECT_TRUE(now == converted);
                break;
              case Outcome::kSpoolDone:
              case Outcome::kHalfOutput:
                EXPECT_EQ(r.status, 128 + SIGINT);
                EXPECT_TRUE(now == text);
                EXPECT_EQ(keptPath(r.err), "");
                break;
              case Outcome::kCopyOverBegun:
                if (!row.copiedOver) {
                  // A rename puts the text in place: there is no copying over to interrupt.
                  EXPECT_EQ(r.status, 0);
                  EXPECT_TRUE(now == converted);
                  break;
                }
                EXPECT_EQ(r.status, 128 + SIGINT);
                EXPECT_FALSE(now == text) << "the copy-over had begun";
                {
                  const std::string kept = keptPath(r.err);
                  if (kept.rfind(s.tmp + "/glifon", 0) != 0) {
                    ADD_FAILURE() << "no complete copy named: " << r.err;
                  } else {
                    EXPECT_TRUE(e2e::readFile(kept) == converted);
                    std::remove(kept.c_str());
                  }
                }
                break;
              case Outcome::kWriteFailure:
                EXPECT_EQ(r.err, "Error writing output file " + s.output + "\nFile too large\n");
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(now == text);
                break;
            }
            // One file under all its names, with its owner, group and mode.
            struct stat after = {};
            EXPECT_EQ(stat(s.file.c_str(), &after), 0);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            if (!s.second.empty()) {
              struct stat other = {};
              EXPECT_EQ(stat(s.second.c_str(), &other), 0);
              EXPECT_EQ(other.st_ino, after.st_ino);
            }
            expectOnlyOriginalNames(s, names);
            chmod(s.dir.c_str(), 0755);
          }
        }
      }
    }
  }
}

bool unnamedFilesIn(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
#else
  (void)dir;
  return false;
#endif
}

TEST(FileSafety, OtherSignalsAndKill) {
  if (e2e::targetPlatform() != "posix" || e2e::seamProgramPath().empty()) {
    GTEST_SKIP() << "needs the POSIX test build with seams";
  }
  const std::string text = repeated(kKoi8, 70000);
  const std::string converted = repeated(kCp866, 70000);
  const struct {
    Naming naming;
    const char* interrupt;
    int signal;
    bool kept;
    bool named = false;
  } cases[] = {
      {Naming::kSamePath, "half-output:TERM", SIGTERM, false},
      {Naming::kSamePath, "half-output:HUP", SIGHUP, false},
      {Naming::kHardLink, "half-output:TERM", SIGTERM, false},
      {Naming::kHardLink, "copy-over:TERM", SIGTERM, true},
      {Naming::kHardLink, "copy-over:HUP", SIGHUP, true},
      // Files named from the start are removed on each of the three.
      {Naming::kSamePath, "half-output:INT", SIGINT, false, true},
      {Naming::kSamePath, "half-output:TERM", SIGTERM, false, true},
      {Naming::kSamePath, "half-output:HUP", SIGHUP, false, true},
      {Naming::kHardLink, "half-output:HUP", SIGHUP, false, true},
      {Naming::kHardLink, "copy-over:TERM", SIGTERM, true, true},
      // Not even SIGKILL leaves a file: it is unnamed until complete.
      {Naming::kSamePath, "half-output:KILL", SIGKILL, false},
      {Naming::kHardLink, "half-output:KILL", SIGKILL, false},
  };
  int caseNumber = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.interrupt) + (c.named ? ", named" : ""));
    const Row row = {"", c.naming, c.naming == Naming::kHardLink, false};
    CaseFiles s = prepare(row, text, ++caseNumber);
    if (c.signal == SIGKILL && (!unnamedFilesIn(s.dir) || !unnamedFilesIn(s.tmp))) {
      GTEST_SKIP() << "this file system has no unnamed files (O_TMPFILE)";
    }
    const std::vector<std::string> names = e2e::directoryEntries(s.dir);
    s.inv.env["GLIFON_TEST_INTERRUPT"] = c.interrupt;
    if (c.named) s.inv.env["GLIFON_TEST_UNNAMED_FILES"] = "off";
    const e2e::Result r = e2e::run(s.inv);
    EXPECT_EQ(r.status, 128 + c.signal);
    if (c.kept) {
      const std::string kept = keptPath(r.err);
      EXPECT_FALSE(kept.empty()) << r.err;
      if (!kept.empty()) {
        EXPECT_TRUE(e2e::readFile(kept) == converted);
        std::remove(kept.c_str());
      }
    } else {
      EXPECT_TRUE(e2e::readFile(s.file) == text);
      EXPECT_EQ(keptPath(r.err), "");
    }
    expectOnlyOriginalNames(s, names);
  }
}

// Unmounts what it mounted when the test ends, however it ends.
struct Mount {
  std::string path;
  bool mounted = false;
  ~Mount() {
    if (mounted) umount(path.c_str());
  }
};

TEST(FileSafety, CopyOverOntoAFullFileSystem) {
  if (e2e::targetPlatform() != "posix") GTEST_SKIP() << "only the POSIX build copies over";
  Mount full;
  full.path = makeDir(e2e::scratchDir() + "/full");
  if (!isRoot() || mount("tmpfs", full.path.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here (needs the superuser)";
  }
  full.mounted = true;
  // Whole pages, so that the longer text of -a needs one more, which is not to be had.
  std::string text = repeated(kKoi8, 6000);
  text.resize(4096 * 24, 'x');
  const std::string file = full.path + "/letter.txt";
  const std::string second = full.path + "/second.txt";
  const std::string filler = full.path + "/filler";
  const std::string tmp = makeDir(e2e::scratchDir() + "/tmp", 01777);
  const std::string reference = e2e::scratchDir() + "/reference.txt";
  e2e::writeAt(e2e::scratchDir() + "/in.txt", text);
  ASSERT_EQ(e2e::run({"-ka", e2e::scratchDir() + "/in.txt", reference}).status, 0);

  // The room for the longer text is reserved before the copy begins, so the full disk is
  // found with the old file untouched; where it cannot be reserved the copy stops halfway
  // and the complete text is kept in TMPDIR and named.
  for (const bool reserved : {true, false}) {
    SCOPED_TRACE(reserved ? "room reserved first" : "no room reserved");
    if (!reserved && e2e::seamProgramPath().empty()) continue;
    std::remove(file.c_str());
    std::remove(second.c_str());
    std::remove(filler.c_str());
    e2e::writeAt(file, text);
    ASSERT_EQ(link(file.c_str(), second.c_str()), 0);
    {
      std::ofstream fill(filler, std::ios::binary);
      const std::string block(4096, 'f');
      while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        fill.flush();
        if (!fill) break;
      }
    }
    e2e::Invocation inv;
    inv.args = {"-ka", file, second};
    inv.env["TMPDIR"] = tmp;
    if (!reserved) {
      inv.program = e2e::seamProgramPath();
      inv.env["GLIFON_TEST_RESERVE_SPACE"] = "off";
    }
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.status, 1);
    const std::string failure =
        "Error writing output file " + second + "\nNo space left on device\n";
    if (reserved) {
      EXPECT_EQ(r.err, failure);
      EXPECT_TRUE(e2e::readFile(file) == text);
    } else {
      const std::string kept = keptPath(r.err);
      ASSERT_FALSE(kept.empty()) << r.err;
      EXPECT_EQ(r.err, failure + kKeptNotice + kept + "\n");
      EXPECT_TRUE(e2e::readFile(kept) == e2e::readFile(reference));
      std::remove(kept.c_str());
    }
    EXPECT_EQ(e2e::directoryEntries(tmp), std::vector<std::string>{});
    EXPECT_EQ(e2e::directoryEntries(full.path),
              (std::vector<std::string>{"filler", "letter.txt", "second.txt"}));
  }
}

TEST(FileSafety, SecondViewOfTheFileIsCopiedFirst) {
  // A large file written through a name the identity check takes for another file: it is
  // copied into the spool like every input whose output is an existing file, so the output
  // is not emptied while the input is still to be read.
  if (e2e::targetPlatform() != "posix" || e2e::seamProgramPath().empty()) {
    GTEST_SKIP() << "needs the POSIX test build with seams";
  }
  const std::size_t copies = 3 * 1024 * 1024 / kKoi8.size();
  const std::string file = e2e::writeFile("big.txt", repeated(kKoi8, copies));
  e2e::Invocation inv;
  inv.program = e2e::seamProgramPath();
  inv.args = {"-k", file, file};
  inv.env["GLIFON_TEST_IDENTITY"] = "different";
  inv.env["TMPDIR"] = makeDir(e2e::scratchDir() + "/tmp");
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.err, kReport);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(e2e::readFile(file) == repeated(kCp866, copies));
}

TEST(FileSafety, FileSizeLimitIsReportedNotFatal) {
  if (e2e::targetPlatform() != "posix") {
    GTEST_SKIP() << "only the POSIX build sees to SIGXFSZ itself";
  }
  // As after "ulimit -f": SIGXFSZ as the shell leaves it, ending the process by default.
  e2e::Invocation inv;
  inv.args = {"-k"};
  inv.input = repeated(kKoi8, 60000);
  inv.inputThroughPipe = true;
  inv.fileSizeLimit = 256 * 1024;
  inv.keepSizeSignal = true;
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.err, "Error writing tmpfile: File too large\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

TEST(FileSafety, ClosedStandardDescriptors) {
  if (e2e::targetPlatform() != "posix") {
    GTEST_SKIP() << "the other builds' runtimes see to their standard streams themselves";
  }
  const std::string text = repeated(kKoi8, 3);
  const std::string converted = repeated(kCp866, 3);
  const std::string badFd = std::string("Bad file descriptor\n");
  // kListing: --list of the file, whose lines are its only output.
  enum class Source { kStandardInput, kFile, kSameFile, kListing };
  const struct {
    int closed;
    Source source;
    std::string out;  // standard output, or the output file
    std::string err;
    int status;
  } cases[] = {
      {0, Source::kStandardInput, "", "Can not read standard input\n" + badFd, 1},
      {1, Source::kStandardInput, "", "Error writing standard output\n" + badFd, 1},
      {2, Source::kStandardInput, converted, "", 0},
      {0, Source::kFile, converted, kReport, 0},
      {1, Source::kFile, converted, kReport, 0},
      {2, Source::kFile, converted, "", 0},
      {0, Source::kSameFile, converted, kReport, 0},
      {1, Source::kSameFile, converted, kReport, 0},
      {2, Source::kSameFile, converted, "", 0},
      // A listing's line is what the same run with every descriptor open writes (below).
      {0, Source::kListing, "", "", 0},
      {1, Source::kListing, "", "Error writing standard output\n" + badFd, 1},
      {2, Source::kListing, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed, source " +
                 std::to_string(static_cast<int>(c.source)));
    const std::string dir = makeDir(e2e::scratchDir() + "/d" + std::to_string(c.closed) +
                                    std::to_string(static_cast<int>(c.source)));
    const std::string tmp = makeDir(dir + "-tmp");
    const std::string in = e2e::writeAt(dir + "/in.txt", text);
    const std::string outFile = dir + "/out.txt";
    e2e::Invocation inv;
    inv.closedDescriptors = {c.closed};
    inv.env["TMPDIR"] = tmp;
    switch (c.source) {
      case Source::kStandardInput:
        inv.args = {"-k"};
        inv.input = text;
        break;
      case Source::kFile:
        inv.args = {"-k", in, outFile};
        break;
      case Source::kSameFile:
        inv.args = {"-k", in, in};
        break;
      case Source::kListing:
        inv.args = {"--list", in};
        break;
    }
    std::string listed;
    if (c.source == Source::kListing) {
      e2e::Invocation open = inv;
      open.closedDescriptors.clear();
      const e2e::Result all = e2e::run(open);
      ASSERT_EQ(all.status, 0);
      ASSERT_EQ(all.err, "");
      ASSERT_EQ(all.out.rfind(in + ": ", 0), 0u) << all.out;
      listed = all.out;
    }
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.status, c.status);
    // A closed descriptor's harness file gets nothing.
    EXPECT_EQ(r.err, c.closed == 2 ? "" : c.err);
    switch (c.source) {
      case Source::kStandardInput:
        EXPECT_EQ(r.out, c.closed == 1 ? "" : c.out);
        EXPECT_EQ(e2e::directoryEntries(dir), std::vector<std::string>{"in.txt"});
        break;
      case Source::kFile:
        EXPECT_EQ(e2e::readFile(outFile), c.out);
        EXPECT_EQ(e2e::readFile(in), text);
        EXPECT_EQ(r.out, "");
        break;
      case Source::kSameFile:
        EXPECT_EQ(e2e::readFile(in), c.out);
        EXPECT_EQ(e2e::directoryEntries(dir), std::vector<std::string>{"in.txt"});
        EXPECT_EQ(r.out, "");
        break;
      case Source::kListing:
        EXPECT_EQ(r.out, c.closed == 1 ? "" : listed);
        EXPECT_EQ(e2e::readFile(in), text);
        EXPECT_EQ(e2e::directoryEntries(dir), std::vector<std::string>{"in.txt"});
        break;
    }
    EXPECT_EQ(e2e::directoryEntries(tmp), std::vector<std::string>{});
  }
}

// --help and --version write to standard output: closed at start-up, that fails as any text
// for it does; --ver writes its text to standard error, which is open, and is not touched.
TEST(FileSafety, HelpAndVersionIntoAClosedStandardOutput) {
  if (e2e::targetPlatform() != "posix") {
    GTEST_SKIP() << "the other builds' runtimes see to their standard streams themselves";
  }
  for (const char* word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    e2e::Invocation inv;
    inv.args = {word};
    const e2e::Result open = e2e::run(inv);
    EXPECT_EQ(open.status, 0);
    EXPECT_NE(open.out, "");
    inv.closedDescriptors = {1};
    const e2e::Result closed = e2e::run(inv);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "Error writing standard output\nBad file descriptor\n");
  }
  e2e::Invocation version;
  version.args = {"--ver"};
  version.closedDescriptors = {1};
  const e2e::Result r = e2e::run(version);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Glifon 1.0 test 8\n");
}

}  // namespace
