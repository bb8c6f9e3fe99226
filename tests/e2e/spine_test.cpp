// The command line, the conversion run and its failures, as a user meets them.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/expected_texts.h"
#include "e2e/harness.h"

namespace {

using e2e::Case;
using e2e::expectRun;
using e2e::kLocations;
using e2e::kUsage;
using e2e::kVersion;
using e2e::onConsole;

// "Привет, мир" in koi8 and in cp866, cp1251, mac.
const std::string kKoi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2\n";
const std::string kCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0\n";
const std::string kCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\n";

TEST(CommandLineTexts, UsageVersionLocationsAndMissingTransfile) {
  const Case cases[] = {
      {{"-?"}, "", "", kUsage, 1},
      {{"-k?"}, "", "", kUsage, 1},
      {{"-a", "-?", "-k"}, "", "", kUsage, 1},
      {{"--ver"}, "", "", kVersion, 1},
      {{"--url"}, "", "", kLocations, 1},
      {{"-k", "--url", "--ver"}, "", "", kLocations, 1},
      {{"-t"}, "", "", "Transfile not defined\n", 1},
      {{"-k", "-t"}, "", "", "Transfile not defined\n", 1},
  };
  for (const Case& c : cases) expectRun(c);
}

TEST(Conversion, NamedInputPageThroughStandardStreams) {
  const Case cases[] = {
      {{"-k"}, kKoi8, kCp866, "input koi8->cp866, output cp866\n", 0},
      {{"-k", "-W"}, kKoi8, kCp1251, "input koi8->cp866, output cp1251\n", 0},
      {{"-kW"}, kKoi8, kCp1251, "input koi8->cp866, output cp1251\n", 0},
      {{"-w", "-K"}, kCp1251, kKoi8, "input cp1251->cp866, output koi8\n", 0},
      {{"-d"}, kCp866, kCp866, "input cp866->cp866, output cp866\n", 0},
      {{"-mK"}, "\x80\x81\xED", "\xE1\xE2\xCE", "input mac->cp866, output koi8\n", 0},
      {{"-i", "-I"}, "\xB0\xD0", "\xB0\xD0", "input iso8859-5->cp866, output iso8859-5\n", 0},
      // -n does not stop a named page that detection would leave out.
      {{"-ni"}, "\xB0\xD0", "\x80\xA0", "input iso8859-5->cp866, output cp866\n", 0},
      // Bytes below 0x80 pass unchanged, NUL and 0x1A included; a named page reports
      // whatever the text holds.
      // (In the C runtime's text mode of the Windows NT build, 0x1A ends standard input.)
      {{"-k"}, std::string("a\0b\x1a" "c", 5),
       e2e::consoleTextMode() ? std::string("a\0b", 3) : std::string("a\0b\x1a" "c", 5),
       "input koi8->cp866, output cp866\n", 0},
      {{"-k"}, "", "", "input koi8->cp866, output cp866\n", 0},
  };
  for (const Case& c : cases) expectRun(c);
}

TEST(Conversion, LineEndsOfANamedInput) {
  const struct {
    std::string input;
    std::string out;
  } cases[] = {
      {"A\r\nB\rC\r", "A\nB\nC\n"},
      {"\r\r\n", "\n"},
      {"\r\rX", "\n\nX"},
      {"\xF0\r\n\r\n", "\x8F\n\n"},
  };
  for (const auto& c : cases) {
    const std::string in = e2e::writeFile("in.txt", c.input);
    const std::string out = e2e::scratchDir() + "/out.txt";
    const e2e::Result r = e2e::run({"-k", e2e::arg(in), e2e::arg(out)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(e2e::readFile(out), c.out);
  }
}

TEST(Conversion, NamedFilesAndTheirOrder) {
  const std::string in = e2e::writeFile("letter.txt", kKoi8);
  const std::string out = e2e::scratchDir() + "/out.txt";
  // Arguments after the second path are not read: -W would change the output page.
  e2e::Result r = e2e::run({"-k", e2e::arg(in), e2e::arg(out), "-W"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, onConsole("input koi8->cp866, output cp866\n"));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(e2e::readFile(out), kCp866);

  // A third path ends the run before anything is read or written (a shell pattern that
  // matched three files would otherwise have the second one overwritten), and is never
  // created.
  e2e::writeFile("out.txt", "kept\n");
  r = e2e::run({"-k", e2e::arg(in), e2e::arg(out), "third.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, onConsole("glifon: more than two paths; to convert many files in place use "
                             "--in-place FILE...\n"));
  EXPECT_EQ(e2e::readFile(out), "kept\n");
  EXPECT_EQ(e2e::readFile(in), kKoi8);
  struct stat info;
  EXPECT_NE(stat((e2e::scratchDir() + "/third.txt").c_str(), &info), 0);

  // The same file as input and output ends up holding the converted text.
  r = e2e::run({"-k", e2e::arg(in), e2e::arg(in)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(in), kCp866);

  // An empty input still creates an empty output file.
  const std::string empty = e2e::writeFile("empty.txt", "");
  const std::string emptyOut = e2e::scratchDir() + "/empty-out.txt";
  r = e2e::run({"-k", e2e::arg(empty), e2e::arg(emptyOut)});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(stat(emptyOut.c_str(), &info) == 0 && info.st_size == 0);
}

TEST(Failures, MessagesAndStatus) {
  const std::string dir = e2e::scratchDir();
  const std::string in = e2e::writeFile("in.txt", kKoi8);
  const Case cases[] = {
      {{"-k", "missing.txt"}, "", "",
       "Can not open input file missing.txt\nNo such file or directory\n", 1},
      {{"-k", ""}, "", "", "Can not open input file \nNo such file or directory\n", 1},
      // A directory opens but cannot be read: not an empty text. (Windows opens none.)
      {{"-k", e2e::arg(dir)}, "", "",
       e2e::targetPlatform() == "nt"
           ? "Can not open input file " + e2e::arg(dir) + "\nPermission denied\n"
           : "Can not read input file " + e2e::arg(dir) + "\nIs a directory\n",
       1},
      // The output is opened after the input has been read, and before any report line.
      {{"-k", e2e::arg(in), "no/such/dir/out.txt"}, "", "",
       "Error creating output file no/such/dir/out.txt\nNo such file or directory\n", 1},
      {{"-k", e2e::arg(in), e2e::arg("/dev/full")}, "", "",
       "input koi8->cp866, output cp866\nError writing output file " + e2e::arg("/dev/full") +
           "\nNo space left on device\n",
       1},
  };
  for (const Case& c : cases) expectRun(c);
}

TEST(Failures, SpoolThatCannotBeCreatedLeavesTheOutputAlone) {
  if (e2e::targetPlatform() == "nt") {
    GTEST_SKIP() << "the Windows NT build takes its temporary directory from TMP, which wine "
                    "sets from its registry for every program";
  }
  const std::string in = e2e::writeFile("in.txt", kKoi8);
  const std::string out = e2e::writeFile("out.txt", "keep me\n");
  e2e::Invocation inv;
  inv.args = {"-k", e2e::arg(in), e2e::arg(out)};
  inv.env["TMPDIR"] = e2e::scratchDir() + "/no-such-dir";
  const e2e::Result r = e2e::run(inv);
  EXPECT_EQ(r.err, onConsole("Error creating tmpfile: No such file or directory\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(e2e::readFile(out), "keep me\n");
}

TEST(Failures, WriteErrorOnStandardOutput) {
  e2e::writeFile("in.txt", kKoi8);
  // Standard output on a full device: the harness cannot redirect it, so a shell does.
  const std::string command =
      "cd '" + e2e::scratchDir() + "' && " + e2e::shellCommand() + " -k in.txt >/dev/full 2>err";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(e2e::readFile(e2e::scratchDir() + "/err"),
            onConsole("input koi8->cp866, output cp866\nError writing standard output\n"
                      "No space left on device\n"));
}

TEST(Conversion, StandardOutputAppendedToTheInputFile) {
  // Text written to standard output must not be read back when that is the input file: the
  // input as it was, converted once after it. Many blocks of it, so that a run reading its
  // own output would never end.
  std::string koi8;
  std::string cp866;
  for (int k = 0; k < 30000; ++k) {
    koi8 += kKoi8;
    cp866 += kCp866;
  }
  for (const char* options : {"-k", "-kq", "-ka"}) {
    SCOPED_TRACE(options);
    e2e::writeFile("in.txt", koi8);
    const std::string command = "cd '" + e2e::scratchDir() + "' && " + e2e::shellCommand() +
                                " " + options + " in.txt >>in.txt 2>err";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string written = e2e::readFile(e2e::scratchDir() + "/in.txt");
    if (std::string(options) == "-ka") {
      const std::string separator = "------------------------\n";
      EXPECT_EQ(written, koi8 + onConsole(separator + "input koi8->cp866, output cp866\n" +
                                          separator) + onConsole(cp866));
    } else {
      EXPECT_EQ(written, koi8 + onConsole(cp866));
      EXPECT_EQ(e2e::readFile(e2e::scratchDir() + "/err"),
                onConsole("input koi8->cp866, output cp866\n"));
    }
  }
}

}  // namespace
