// What differs between the builds as a user meets it: which characters start an option, and
// the standard streams in the C runtime's text mode on the Windows NT build while named files
// stay binary.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/expected_texts.h"
#include "e2e/harness.h"

namespace {

using e2e::Case;
using e2e::expectRun;
using e2e::kVersion;
using e2e::onConsole;

const char kKoi8Report[] = "input koi8->cp866, output cp866\n";

TEST(Platform, WhichCharactersStartAnOption) {
  std::vector<Case> cases;
  if (e2e::slashStartsOptions()) {
    for (const char* word : {"//ver", "-/ver", "/-ver"}) {
      cases.push_back({{word}, "", "", kVersion, 1});
    }
    cases.push_back({{"/k", "/W"}, "\xF0", "\xCF", "input koi8->cp866, output cp1251\n", 0});
    // "/?" prints the usage: its first line is the version.
    const e2e::Result usage = e2e::run({"/?"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err.rfind(onConsole(std::string(kVersion) + "\n"), 0), 0u);
  } else {
    // On POSIX an argument that starts with '/' is a path.
    cases.push_back(
        {{"-k", "/no/such/file"},
         "",
         "",
         std::string("Can not open input file /no/such/file\n") + std::strerror(ENOENT) + "\n",
         1});
    cases.push_back({{"-/ver", "-k"}, "\xF0", "\x8F", kKoi8Report, 0});
  }
  for (const Case& c : cases) expectRun(c);
}

TEST(Platform, StandardStreamsAndNamedFiles) {
  const std::string text = std::string("A\r\nB\x1A") + "C\xF0\n";
  // Through the standard streams. In text mode a CR before LF is dropped and 0x1A ends the
  // input; every LF goes out as CR LF (onConsole).
  const e2e::Result piped = e2e::run({"-k"}, text);
  EXPECT_EQ(piped.out, onConsole(e2e::consoleTextMode() ? "A\nB"
                                                        : "A\nB\x1A"
                                                          "C\x8F\n"));
  EXPECT_EQ(piped.err, onConsole(kKoi8Report));
  EXPECT_EQ(piped.status, 0);

  // Named files are binary on every build: 0x1A is an ordinary byte, LF stays LF.
  const std::string in = e2e::writeFile("in.txt", text);
  const std::string out = e2e::scratchDir() + "/out.txt";
  const e2e::Result named = e2e::run({"-k", e2e::arg(in), e2e::arg(out)});
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(e2e::readFile(out),
            "A\nB\x1A"
            "C\x8F\n");
}

}  // namespace
