// --help and --version as users of Unix tools expect them: the text on standard output and
// status 0, while -?, --ver and --url keep writing to standard error with status 1.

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
using e2e::kHelp;
using e2e::kLocations;
using e2e::kHelp;
using e2e::kUsage;
using e2e::kVersion;
using e2e::onConsole;

// What a plain run of an ASCII text reports: nothing was asked for but the conversion.
const char kPlainRun[] = "input cp866->cp866, output cp866\n";

TEST(HelpAndVersion, OnStandardOutputWithSuccess) {
  const Case cases[] = {
      {{"--help"}, "", kHelp, "", 0},
      {{"--version"}, "", kVersion, "", 0},
      // Letters before the word are read first and change nothing.
      {{"-kW", "--help"}, "", kHelp, "", 0},
      {{"-a", "--version", "-?"}, "", kVersion, "", 0},
      // The first word that ends the scan decides.
      {{"--help", "--ver"}, "", kHelp, "", 0},
      {{"--version", "--help"}, "", kVersion, "", 0},
      {{"--ver", "--help"}, "", "", kVersion, 1},
      {{"--url", "--version"}, "", "", kLocations, 1},
      {{"-?", "--help"}, "", "", kUsage, 1},
  };
  for (const Case& c : cases) expectRun(c);
}

TEST(HelpAndVersion, OldTextsKeepStandardErrorAndStatusOne) {
  const Case cases[] = {
      {{"-?"}, "", "", kUsage, 1},
      {{"--ver"}, "", "", kVersion, 1},
      {{"--url"}, "", "", kLocations, 1},
  };
  for (const Case& c : cases) expectRun(c);
}

TEST(HelpAndVersion, OtherSpellingsAreNotWordOptions) {
  // Each of these is ignored, or read as letters without a meaning, so the program runs as a
  // filter over its standard input.
  const std::vector<std::string> spellings = {"--HELP", "--Help", "--helpme", "--hel",
                                              "--VERSION", "--vers", "--versions", "-help"};
  for (const std::string& word : spellings) {
    expectRun({{word}, "plain text\n", "plain text\n", kPlainRun, 0});
  }
  // With one hyphen, "version" is a run of letters: i names iso8859-5 and n is read too.
  expectRun({{"-version"}, "plain text\n", "plain text\n",
             "input iso8859-5->cp866, output cp866\n", 0});
}

TEST(HelpAndVersion, NotReadAfterTheSecondPath) {
  const std::string in = e2e::writeFile("in.txt", "plain text\n");
  const std::string out = e2e::scratchDir() + "/out.txt";
  const e2e::Result r = e2e::run({e2e::arg(in), e2e::arg(out), "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, onConsole(kPlainRun));
  EXPECT_EQ(e2e::readFile(out), "plain text\n");
}

TEST(HelpAndVersion, TextThatCannotBeWrittenIsAFailure) {
  // A shell redirects standard output to a full device.
  const std::string err = e2e::scratchDir() + "/err";
  for (const std::string word : {"--help", "--version"}) {
    SCOPED_TRACE(word);
    const std::string command = e2e::shellCommand() + " " + word + " >/dev/full 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(e2e::readFile(err),
              onConsole("Error writing standard output\nNo space left on device\n"));
  }
}

}  // namespace
