// Many files at once: --in-place over a set of files in different pages and states, --list,
// and the refusals that leave every file as it was. Each case states every file's bytes
// afterwards, standard output, standard error and the status.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace {

const char kMorePaths[] =
    "glifon: more than two paths; to convert many files in place use --in-place FILE...\n";

std::string sample(const std::string& name) { return e2e::readFile(e2e::samplePath(name)); }

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      // The harness keeps the run's standard streams in the scratch directory.
      if (name == "." || name == ".." || name == ".stdin" || name == ".stdout" ||
          name == ".stderr") {
        continue;
      }
      names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool posix() { return e2e::targetPlatform() == "posix"; }

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// The notes in four pages, converted in place at once; the report lines come in the order
// the files were named, each prefixed by its name, whatever order the jobs end in.
TEST(InPlace, FilesInDifferentPages) {
  if (!posix()) GTEST_SKIP() << "rewrites files in place only where it tells files apart";
  const std::string dir = e2e::scratchDir();
  const char* const pages[] = {"koi8", "cp1251", "iso", "mac", "cp866"};
  std::vector<std::string> args = {"--in-place"};
  for (const char* page : pages) {
    e2e::writeAt(dir + "/note." + page, sample(std::string("note.") + page));
    args.push_back(dir + "/note." + page);
  }
  for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=16"}) {
    SCOPED_TRACE(jobs);
    for (const char* page : pages) {
      e2e::writeAt(dir + "/note." + page, sample(std::string("note.") + page));
    }
    std::vector<std::string> withJobs = args;
    withJobs.push_back(jobs);
    const e2e::Result r = e2e::run(withJobs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, dir + "/note.koi8: input koi8->cp866, output cp866\n" +
                         dir + "/note.cp1251: input cp1251->cp866, output cp866\n" +
                         dir + "/note.iso: input cp866->iso8859-5, output cp866\n" +
                         dir + "/note.mac: input mac->cp866, output cp866\n" +
                         dir + "/note.cp866: input cp866->cp866, output cp866\n");
    for (const char* page : pages) {
      EXPECT_EQ(e2e::readFile(dir + "/note." + page), sample("note.cp866")) << page;
    }
    EXPECT_EQ(entries(dir).size(), 5u);  // nothing left beside them
  }
}

// A user who may not write a file: that file is left as it is, the others are converted.
TEST(InPlace, AFileTheUserMayNotWrite) {
  if (!posix() || geteuid() != 0) {
    GTEST_SKIP() << "runs the program as another user, which needs the superuser";
  }
  const std::string dir = e2e::scratchDir() + "/shared";
  mkdir(dir.c_str(), 0777);
  chmod(dir.c_str(), 0777);
  const std::string koi8 = sample("note.koi8");
  e2e::writeAt(dir + "/mine.txt", koi8);
  chmod((dir + "/mine.txt").c_str(), 0666);
  e2e::writeAt(dir + "/ro.txt", koi8);
  chmod((dir + "/ro.txt").c_str(), 0444);
  e2e::Invocation inv;
  inv.workDir = dir;
  inv.asUser = "nobody";
  inv.args = {"--in-place", "ro.txt", "mine.txt"};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ro.txt: Error creating output file ro.txt\n"
                   "ro.txt: Permission denied\n"
                   "mine.txt: input koi8->cp866, output cp866\n");
  EXPECT_EQ(e2e::readFile(dir + "/ro.txt"), koi8);
  EXPECT_EQ(e2e::readFile(dir + "/mine.txt"), sample("note.cp866"));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"mine.txt", "ro.txt"}));
}

// One table: what each file holds afterwards, for a batch over files that each fail or
// succeed their own way.
TEST(InPlace, EachFileOnItsOwn) {
  if (!posix()) GTEST_SKIP() << "rewrites files in place only where it tells files apart";
  const std::string dir = e2e::scratchDir();
  const std::string koi8 = sample("note.koi8");
  const std::string cp866 = sample("note.cp866");
  e2e::writeAt(dir + "/a.txt", koi8);
  e2e::writeAt(dir + "/ro.txt", koi8);
  chmod((dir + "/ro.txt").c_str(), 0444);
  mkdir((dir + "/sub").c_str(), 0755);
  e2e::writeAt(dir + "/target.txt", sample("note.cp1251"));
  symlink("target.txt", (dir + "/link.txt").c_str());
  e2e::writeAt(dir + "/plain.txt", "nothing to convert\n");
  e2e::writeAt(dir + "/same.txt", cp866);
  // Both unchanged files are a day old: a rewrite would give them the time of the run.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, (dir + "/plain.txt").c_str(), old, 0);
  utimensat(AT_FDCWD, (dir + "/same.txt").c_str(), old, 0);

  e2e::Invocation inv;
  inv.workDir = dir;
  inv.args = {"--in-place", "a.txt", "missing.txt", "ro.txt", "sub", "link.txt", "a.txt",
              "./a.txt", "plain.txt", "same.txt", "-"};
  const e2e::Result r = e2e::run(inv);
  const bool root = geteuid() == 0;
  // The superuser may write a read-only file, as for any other program; anyone else may not.
  const std::string roLine =
      root ? "ro.txt: input koi8->cp866, output cp866\n"
           : "ro.txt: Error creating output file ro.txt\nro.txt: Permission denied\n";
  EXPECT_EQ(r.err, "a.txt: input koi8->cp866, output cp866\n"
                   "missing.txt: Can not open input file missing.txt\n"
                   "missing.txt: No such file or directory\n" +
                       roLine +
                       "sub: Not a regular file, left as it is\n"
                       "link.txt: input cp1251->cp866, output cp866\n"
                       "a.txt: The same file as a.txt, converted once\n"
                       "./a.txt: The same file as a.txt, converted once\n"
                       "plain.txt: input cp866->cp866, output cp866\n"
                       "same.txt: input cp866->cp866, output cp866\n"
                       "-: Standard input can not be converted in place\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(e2e::readFile(dir + "/a.txt"), cp866);  // once, not twice
  EXPECT_EQ(e2e::readFile(dir + "/ro.txt"), root ? cp866 : koi8);
  EXPECT_EQ(statOf(dir + "/ro.txt").st_mode & 07777, 0444u);
  // The link still leads to the file, which holds the new text.
  EXPECT_TRUE(S_ISLNK(statOf(dir + "/link.txt").st_mode));
  EXPECT_EQ(e2e::readFile(dir + "/target.txt"), cp866);
  EXPECT_EQ(e2e::readFile(dir + "/plain.txt"), "nothing to convert\n");
  EXPECT_EQ(statOf(dir + "/plain.txt").st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(statOf(dir + "/same.txt").st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.txt", "link.txt", "plain.txt",
                                                    "ro.txt", "same.txt", "sub",
                                                    "target.txt"}));
}

TEST(InPlace, Backups) {
  if (!posix()) GTEST_SKIP() << "rewrites files in place only where it tells files apart";
  const std::string dir = e2e::scratchDir();
  const std::string koi8 = sample("note.koi8");
  const std::string cp866 = sample("note.cp866");
  struct BackupCase {
    std::vector<std::string> options;
    std::string backupName;  // of a.txt
  } cases[] = {
      {{"--backup"}, "a.txt~"},
      {{"--backup=.orig"}, "a.txt.orig"},
      {{"--backup=.orig", "--jobs=1"}, "a.txt.orig"},
  };
  for (const BackupCase& c : cases) {
    SCOPED_TRACE(c.backupName);
    for (const std::string& name : entries(dir)) unlink((dir + "/" + name).c_str());
    e2e::writeAt(dir + "/a.txt", koi8);
    chmod((dir + "/a.txt").c_str(), 0640);
    e2e::writeAt(dir + "/b.txt", cp866);  // unchanged: no backup either
    // An earlier backup of that name is replaced.
    e2e::writeAt(dir + "/" + c.backupName, "older backup\n");
    e2e::Invocation inv;
    inv.workDir = dir;
    inv.args = c.options;
    inv.args.insert(inv.args.begin(), {"--in-place", "a.txt", "b.txt"});
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "a.txt: input koi8->cp866, output cp866\n"
                     "b.txt: input cp866->cp866, output cp866\n");
    EXPECT_EQ(e2e::readFile(dir + "/a.txt"), cp866);
    EXPECT_EQ(e2e::readFile(dir + "/" + c.backupName), koi8);
    EXPECT_EQ(statOf(dir + "/" + c.backupName).st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.txt", c.backupName, "b.txt"}));
  }
}

// Options on the line apply to every file; -a and -c cannot, and nothing is touched.
TEST(InPlace, OptionsAndRefusals) {
  const std::string dir = e2e::scratchDir();
  const std::string koi8 = sample("note.koi8");
  e2e::writeAt(dir + "/a.txt", koi8);
  e2e::writeAt(dir + "/b.txt", koi8);
  const e2e::Case refused[] = {
      {{"--in-place", "-a", e2e::arg(dir + "/a.txt"), e2e::arg(dir + "/b.txt")}, "", "",
       "glifon: -a and -c can not be used with --in-place\n", 1},
      {{e2e::arg(dir + "/a.txt"), "-c", "--in-place", e2e::arg(dir + "/b.txt")}, "", "",
       "glifon: -a and -c can not be used with --in-place\n", 1},
      // A listing would put the clipboard's mended text back instead of listing the files.
      {{"--list", "-c", e2e::arg(dir + "/a.txt")}, "", "",
       "glifon: -c can not be used with --list\n", 1},
      {{"--in-place"}, "", "", "glifon: --in-place needs a FILE\n", 1},
      {{"--backup", e2e::arg(dir + "/a.txt")}, "", "", "glifon: --backup needs --in-place\n", 1},
      {{"--in-place", "--jobs=0", e2e::arg(dir + "/a.txt")}, "", "",
       "glifon: --jobs needs a number from 1 to 256\n", 1},
      // Without a batch option a third path ends the run before anything is read.
      {{e2e::arg(dir + "/a.txt"), e2e::arg(dir + "/b.txt"), e2e::arg(dir + "/c.txt")}, "", "",
       kMorePaths, 1},
      {{"-k", e2e::arg(dir + "/a.txt"), e2e::arg(dir + "/b.txt"), e2e::arg(dir + "/a.txt"),
        e2e::arg(dir + "/b.txt")},
       "", "", kMorePaths, 1},
  };
  for (const e2e::Case& c : refused) {
    e2e::expectRun(c);
    EXPECT_EQ(e2e::readFile(dir + "/a.txt"), koi8);
    EXPECT_EQ(e2e::readFile(dir + "/b.txt"), koi8);
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
  if (!posix()) return;
  // An input page and an output page for all.
  e2e::Invocation inv;
  inv.workDir = dir;
  inv.args = {"-kW", "--in-place", "a.txt", "b.txt"};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "a.txt: input koi8->cp866, output cp1251\n"
                   "b.txt: input koi8->cp866, output cp1251\n");
  EXPECT_EQ(e2e::readFile(dir + "/a.txt"), sample("note.cp1251"));
  EXPECT_EQ(e2e::readFile(dir + "/b.txt"), sample("note.cp1251"));
}

// An interrupted batch: each job's file holds its old text, and no unfinished file is left
// beside it or in the temporary directory, with unnamed files and without.
TEST(InPlace, InterruptedJobsLeaveEveryFileWhole) {
  if (!posix() || e2e::seamProgramPath().empty()) {
    GTEST_SKIP() << "needs the POSIX test build with seams";
  }
  const std::string dir = e2e::scratchDir() + "/files";
  const std::string tmp = e2e::scratchDir() + "/tmp";
  mkdir(dir.c_str(), 0755);
  mkdir(tmp.c_str(), 0755);
  // Large enough that the output is written in more than one block.
  const std::string koi8 = repeated(sample("note.koi8"), 2000);
  const std::string cp866 = repeated(sample("note.cp866"), 2000);
  struct InterruptCase {
    const char* interrupt;
    const char* unnamed;  // GLIFON_TEST_UNNAMED_FILES, or null
    const char* jobs;
  } cases[] = {
      {"spool-done", nullptr, "--jobs=4"},
      {"half-output", nullptr, "--jobs=4"},
      {"half-output", "off", "--jobs=4"},
      {"half-output:TERM", "off", "--jobs=4"},
      {"half-output:KILL", nullptr, "--jobs=4"},
      {"half-output", "off", "--jobs=1"},
  };
  for (const InterruptCase& c : cases) {
    SCOPED_TRACE(std::string(c.interrupt) + " " + (c.unnamed ? c.unnamed : "") + " " + c.jobs);
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
      names.push_back("f" + std::to_string(i) + ".txt");
      e2e::writeAt(dir + "/" + names.back(), koi8);
    }
    e2e::Invocation inv;
    inv.program = e2e::seamProgramPath();
    inv.workDir = dir;
    inv.env["TMPDIR"] = tmp;
    inv.env["GLIFON_TEST_INTERRUPT"] = c.interrupt;
    if (c.unnamed != nullptr) inv.env["GLIFON_TEST_UNNAMED_FILES"] = c.unnamed;
    inv.args = {"--in-place", c.jobs};
    inv.args.insert(inv.args.end(), names.begin(), names.end());
    const e2e::Result r = e2e::run(inv);
    EXPECT_NE(r.status, 0);
    for (const std::string& name : names) EXPECT_EQ(e2e::readFile(dir + "/" + name), koi8);
    EXPECT_EQ(entries(dir), names);
    EXPECT_EQ(entries(tmp), std::vector<std::string>{});
    if (std::string(c.jobs) != "--jobs=1") {
      // Each job ends by the signal; the batch goes on with the next file and says so.
      EXPECT_NE(r.err.find("f5.txt: Ended by signal"), std::string::npos) << r.err;
    }
  }
  // And without an interrupt the same files come out whole and converted.
  e2e::Invocation inv;
  inv.program = e2e::seamProgramPath();
  inv.workDir = dir;
  inv.env["TMPDIR"] = tmp;
  inv.args = {"--in-place", "--jobs=3", "f0.txt", "f1.txt", "f2.txt", "f3.txt"};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e2e::readFile(dir + "/f" + std::to_string(i) + ".txt"), cp866);
  }
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});
}

// A file that cannot be rewritten as a whole (a full disk) keeps its old text; the others
// are converted.
TEST(InPlace, AFailedWriteLeavesThatFileWhole) {
  if (!posix()) GTEST_SKIP() << "rewrites files in place only where it tells files apart";
  const std::string dir = e2e::scratchDir();
  const std::string small = sample("note.koi8");
  const std::string large = repeated(sample("note.koi8"), 4000);
  e2e::writeAt(dir + "/small.txt", small);
  e2e::writeAt(dir + "/large.txt", large);
  e2e::Invocation inv;
  inv.workDir = dir;
  inv.fileSizeLimit = 64 * 1024;  // less than the large file's new text
  inv.args = {"--in-place", "--jobs=2", "large.txt", "small.txt"};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("large.txt: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("small.txt: input koi8->cp866, output cp866\n"), std::string::npos);
  EXPECT_EQ(e2e::readFile(dir + "/large.txt"), large);
  EXPECT_EQ(e2e::readFile(dir + "/small.txt"), sample("note.cp866"));
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"large.txt", "small.txt"}));
}

TEST(List, EachFileItsPage) {
  const std::string dir = e2e::scratchDir();
  struct ListCase {
    std::string name;
    std::string bytes;
    std::string page;
  } cases[] = {
      {"koi8.txt", sample("note.koi8"), "koi8-r"},
      {"cp1251.txt", sample("note.cp1251"), "windows-1251"},
      {"cp866.txt", sample("note.cp866"), "ibm866"},
      {"iso.txt", sample("note.iso"), "iso-8859-5"},
      {"mac.txt", sample("note.mac"), "mac"},
      {"utf8.txt", sample("note.utf8"), "utf-8"},
      {"mangled.txt", sample("mangled.txt"), "cp866->cp1251, cp866->koi8"},
      {"ascii.txt", "plain text\n", "ascii"},
      {"empty.txt", "", "empty"},
      {"binary.bin", std::string("\x7F" "ELF\x02\x01\x00\x00\xC8\xE0", 10), "binary"},
      // Texts over several blocks of the read: the counts of every block add up, and a zero
      // byte anywhere, here the very last of a length that is no multiple of four, makes
      // the file binary.
      {"long-cp1251.txt", repeated(sample("note.cp1251"), 200), "windows-1251"},
      {"long-binary.txt", repeated(sample("note.koi8"), 201) + std::string(1, '\0'),
       "binary"},
      // A zero byte at each place of four.
      {"zero-4.txt", std::string(4, 'a') + '\0' + sample("note.koi8"), "binary"},
      {"zero-5.txt", std::string(5, 'a') + '\0' + sample("note.koi8"), "binary"},
      {"zero-6.txt", std::string(6, 'a') + '\0' + sample("note.koi8"), "binary"},
      {"zero-7.txt", std::string(7, 'a') + '\0' + sample("note.koi8"), "binary"},
  };
  std::vector<std::string> args = {"--list"};
  std::string expected;
  for (const ListCase& c : cases) {
    e2e::writeAt(dir + "/" + c.name, c.bytes);
    args.push_back(c.name);
    expected += c.name + ": " + c.page + "\n";
  }
  e2e::Invocation inv;
  inv.workDir = dir;
  inv.args = args;
  e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, e2e::onConsole(expected));
  for (const ListCase& c : cases) EXPECT_EQ(e2e::readFile(dir + "/" + c.name), c.bytes);

  // Standard input when no file is named, and as "-".
  e2e::expectRun({{"--list"}, sample("note.koi8"), "-: koi8-r\n", "", 0});
  e2e::expectRun({{"--list", "-"}, "", "-: empty\n", "", 0});

  // A file that cannot be read: its message on standard error, the rest listed, status 1.
  inv.args = {"--list", "koi8.txt", "missing.txt", "ascii.txt"};
  r = e2e::run(inv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, e2e::onConsole("koi8.txt: koi8-r\nascii.txt: ascii\n"));
  EXPECT_EQ(r.err, e2e::onConsole("missing.txt: Can not open input file missing.txt\n"
                                  "missing.txt: No such file or directory\n"));
}

// Whether a listed name reads through cp866, koi8 and cp1251 (their own or standard tables)
// and UTF-8 alone: "koi8-r read as windows-1251", "cp1251->cp866, koi8->cp866", "ascii".
bool namesThreePagesOnly(std::string name) {
  for (const char* joint : {", ", " read as ", " saved as ", "->"}) {
    for (std::size_t at; (at = name.find(joint)) != std::string::npos;)
      name.replace(at, std::strlen(joint), " ");
  }
  name += ' ';
  const std::vector<std::string> pages = {"koi8-r", "windows-1251", "ibm866", "utf-8",
                                          "ascii",  "koi8",         "cp1251", "cp866"};
  for (std::size_t from = 0, to; (to = name.find(' ', from)) != std::string::npos; from = to + 1) {
    if (std::find(pages.begin(), pages.end(), name.substr(from, to - from)) == pages.end())
      return false;
  }
  return true;
}

// With the second detector and -n, a file is named by the reading a conversion with -n
// writes: one through cp866, koi8 and cp1251 (or UTF-8) only, not the ISO-8859-5 or Mac
// Cyrillic reading the five pages give.
TEST(List, WithTheModelTheThreePagesOfN) {
  const std::string dir = e2e::scratchDir();
  EXPECT_TRUE(namesThreePagesOnly("koi8-r read as windows-1251 saved as ibm866"));
  EXPECT_TRUE(namesThreePagesOnly("cp1251->cp866, cp1251->cp866, koi8->cp866"));
  EXPECT_FALSE(namesThreePagesOnly("iso-8859-5"));
  EXPECT_FALSE(namesThreePagesOnly("mac->cp866"));
  for (const char* name : {"note.iso", "note.mac"}) {
    SCOPED_TRACE(name);
    e2e::writeAt(dir + "/" + name, sample(name));
    e2e::Invocation inv;
    inv.workDir = dir;
    inv.args = {"--list", "--detect=model", name};
    const e2e::Result five = e2e::run(inv);
    EXPECT_EQ(five.status, 0);
    EXPECT_TRUE(five.out.find("iso-8859-5") != std::string::npos ||
                five.out.find("mac") != std::string::npos)
        << five.out;
    inv.args = {"--list", "--detect=model", "-n", name};
    const e2e::Result three = e2e::run(inv);
    EXPECT_EQ(three.status, 0);
    std::string out = three.out;
    if (e2e::consoleTextMode()) out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    const std::string start = std::string(name) + ": ";
    const std::size_t end = out.find(" (confidence ");
    ASSERT_EQ(out.compare(0, start.size(), start), 0) << out;
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_TRUE(namesThreePagesOnly(out.substr(start.size(), end - start.size()))) << out;
    // The same reading as the conversion with -n names.
    inv.args = {"--detect=model", "-n", "-U", name, "out.txt"};
    const e2e::Result converted = e2e::run(inv);
    EXPECT_EQ(converted.status, 0);
    const std::string listed = out.substr(start.size(), end - start.size());
    EXPECT_NE(converted.err.find("input " + listed + ", output utf-8"), std::string::npos)
        << converted.err << " / " << out;
  }
}

// With the second detector each name is followed by its confidence.
TEST(List, WithTheModelsConfidence) {
  const std::string dir = e2e::scratchDir();
  const struct {
    const char* name;
    std::string bytes;
    const char* page;
  } cases[] = {
      {"koi8.txt", sample("note.koi8"), "koi8-r"},
      {"cp1251.txt", sample("note.cp1251"), "windows-1251"},
      {"utf8.txt", sample("note.utf8"), "utf-8"},
      {"ascii.txt", "plain text\n", "ascii"},
      {"empty.txt", "", "empty"},
  };
  e2e::Invocation inv;
  inv.workDir = dir;
  inv.args = {"--list", "--detect=model"};
  for (const auto& c : cases) {
    e2e::writeAt(dir + "/" + c.name, c.bytes);
    inv.args.push_back(c.name);
  }
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string out = r.out;  // its lines, without the CR of a console in text mode
  if (e2e::consoleTextMode()) out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  std::size_t at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const std::string start = std::string(c.name) + ": " + c.page;
    if (std::string(c.page) == "empty") {
      EXPECT_EQ(line, start);
      continue;
    }
    // " (confidence 0.93)": two decimals from 0.00 to 1.00.
    ASSERT_EQ(line.size(), start.size() + 18) << line;
    EXPECT_EQ(line.substr(0, start.size() + 13), start + " (confidence ");
    const double value = std::stod(line.substr(start.size() + 13, 4));
    EXPECT_GE(value, 0.5) << line;
    EXPECT_LE(value, 1.0) << line;
    EXPECT_EQ(line.back(), ')');
  }
}

// With the second detector a file is listed as the reading that a conversion with the same
// options reports, named by the listing's table; -n keeps the readings through iso8859-5 and
// mac out of both (the ISO-8859-5 and Mac Cyrillic notes are then read some other way).
TEST(List, TheModelNamesTheReadingAConversionChooses) {
  const std::string dir = e2e::scratchDir();
  const std::map<std::string, std::string> listedAs = {
      {"koi8->cp866", "koi8-r"},          {"cp1251->cp866", "windows-1251"},
      {"cp866->cp866", "ibm866"},         {"iso8859-5->cp866", "iso-8859-5"},
      {"cp866->iso8859-5", "iso-8859-5"}, {"mac->cp866", "mac"}};
  // Sample and the name of its copy: 8.3 names from the scratch directory serve every build
  // (elsewhere a path that begins with / is an option).
  const std::pair<const char*, const char*> notes[] = {
      {"note.koi8", "koi8.txt"}, {"note.cp1251", "cp1251.txt"}, {"note.cp866", "cp866.txt"},
      {"note.iso", "iso.txt"},   {"note.mac", "mac.txt"},       {"mangled.txt", "mangled.txt"}};
  for (const bool threePages : {false, true}) {
    for (const auto& note : notes) {
      SCOPED_TRACE(std::string(note.first) + (threePages ? " -n" : ""));
      const std::string path = note.second;
      e2e::writeAt(dir + "/" + path, sample(note.first));
      e2e::Invocation convert;
      convert.workDir = dir;
      convert.args = {"--detect=model", path, "out.txt"};
      if (threePages) convert.args.insert(convert.args.begin(), "-n");
      const e2e::Result converted = e2e::run(convert);
      ASSERT_EQ(converted.status, 0) << converted.err;
      // "input NAME, output cp866" and maybe " (low confidence)"; a warning may follow.
      const std::string report = converted.err.substr(0, converted.err.find('\n'));
      const std::size_t end = report.find(", output ");
      ASSERT_EQ(report.rfind("input ", 0), 0u) << report;
      ASSERT_NE(end, std::string::npos) << report;
      std::string reading = report.substr(6, end - 6);
      if (listedAs.count(reading) != 0) reading = listedAs.at(reading);
      if (threePages) {
        EXPECT_EQ(reading.find("iso"), std::string::npos);
        EXPECT_EQ(reading.find("mac"), std::string::npos);
      }
      e2e::Invocation list;
      list.workDir = dir;
      list.args = {"--list", "--detect=model", path};
      if (threePages) list.args.insert(list.args.begin() + 1, "-n");
      const e2e::Result listed = e2e::run(list);
      EXPECT_EQ(listed.status, 0);
      EXPECT_EQ(listed.err, "");
      std::string line = listed.out.substr(0, listed.out.find_first_of("\r\n"));
      // " (confidence 0.93)" ends it.
      ASSERT_GT(line.size(), 18u) << line;
      EXPECT_EQ(line.substr(line.size() - 18, 13), " (confidence ") << line;
      EXPECT_EQ(line.substr(0, line.size() - 18), path + ": " + reading);
    }
  }
}

// Many files are listed by several jobs; the lines still come in the order of the files,
// and a file that cannot be read among them is reported where it stands.
TEST(List, ManyFilesInOrder) {
  const std::string dir = e2e::scratchDir();
  const std::string pages[][2] = {{"note.koi8", "koi8-r"},
                                  {"note.cp1251", "windows-1251"},
                                  {"note.utf8", "utf-8"},
                                  {"", "empty"}};
  e2e::Invocation inv;
  inv.workDir = dir;
  std::string out;
  std::string err;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    inv.args.push_back(name);
    if (i % 37 == 5) {
      err += name + ": Can not open input file " + name + "\n" + name +
             ": No such file or directory\n";
      continue;
    }
    const auto& page = pages[i % 4];
    e2e::writeAt(dir + "/" + name, page[0].empty() ? "" : sample(page[0]));
    out += name + ": " + page[1] + "\n";
  }
  for (const char* jobs : {"--jobs=1", "--jobs=3", "--jobs=64"}) {
    SCOPED_TRACE(jobs);
    e2e::Invocation one = inv;
    one.args.insert(one.args.begin(), {"--list", jobs});
    const e2e::Result r = e2e::run(one);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, e2e::onConsole(out));
    EXPECT_EQ(r.err, e2e::onConsole(err));
  }
}

TEST(List, ADirectory) {
  if (!posix()) GTEST_SKIP() << "other systems open no directory as a file";
  const std::string dir = e2e::scratchDir();
  mkdir((dir + "/sub").c_str(), 0755);
  e2e::Invocation inv;
  inv.workDir = dir;
  inv.args = {"--list", "sub"};
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "sub: Error reading input file sub\nsub: Is a directory\n");
}

}  // namespace
