// The whole run inside one process: repeated with other arguments, it gives what separate
// runs give.

#include "run/run.h"

#include <gtest/gtest.h>

#include <stdlib.h>  // mkdtemp
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "detect/recode.h"
#include "detect/russian_text.h"
#include "run/whole_run.h"

namespace glifon {
namespace {

// A file that cannot be opened gives an empty string, so a run that made no output file and one
// that left it empty look the same to the caller.
std::string readAll(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, count);
    std::fclose(file);
  }
  return text;
}

// Binary mode keeps the CR LF pairs of the test texts as given. A failed ASSERT_NE returns from
// this helper alone; the caller goes on.
void writeAll(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

struct Outcome {
  WholeRun run;
  std::string written;  // the output file afterwards
  bool operator==(const Outcome& o) const {
    return run.status == o.run.status && run.standardError == o.run.standardError &&
           run.standardOutput == o.run.standardOutput && written == o.written;
  }
};

class RepeatedRuns : public testing::Test {
 protected:
  void SetUp() override {
    // Relative to the test's directory: where '/' starts an option, a path may not.
    std::string pattern = "glifon-runs-XXXXXX";
    // mkdtemp replaces the X's inside the string's own buffer, so the name is copied to dir_ only
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    letter_ = russian::toCp866(russian::kLetter);
    writeAll(dir_ + "/letter.koi8", recode::encodeFor(letter_, "kd"));
    writeAll(dir_ + "/table", "abc\nxyz\n");
    writeAll(dir_ + "/plain.txt", "a cab\r\nbca\r\n");
    writeAll(dir_ + "/letter.utf8", russian::kLetter);
  }
  void TearDown() override {
    for (const char* name : {"letter.koi8", "table", "plain.txt", "letter.utf8", "out"}) {
      ::unlink((dir_ + "/" + name).c_str());
    }
    ::rmdir(dir_.c_str());
  }

  // One run with the arguments, its output file emptied first.
  Outcome run(const std::vector<std::string>& args) {
    // The runs share this output name: without the removal, one that fails before writing, such as
    // the run with @missing, would show the text of the run before it.
    const std::string out = dir_ + "/out";
    ::unlink(out.c_str());
    std::vector<std::string> full;
    for (const std::string& a : args) {
      // A leading @ stands for the test's directory: "@out" becomes dir_ + "/out", while "-W"
      // passes as it is.
      full.push_back(a.rfind("@", 0) == 0 ? dir_ + "/" + a.substr(1) : a);
    }
    Outcome outcome;
    outcome.run = runWhole(full);
    outcome.written = readAll(out);
    return outcome;
  }

  std::string dir_;
  std::string letter_;
};

// The cases run forwards, then backwards, in the same process, so a run's predecessor changes: the
// case with @table first follows -W and later follows -a -n. Anything one run left behind for the
// next, such as a table or an option, could make the two outcomes differ.
TEST_F(RepeatedRuns, EachGivesWhatItGivesAlone) {
  const std::vector<std::vector<std::string>> cases = {
      {"-W", "@letter.koi8", "@out"},
      {"-t", "@table", "@plain.txt", "@out"},
      {"-a", "-n", "@letter.koi8", "@out"},
      {"--ver"},
      {"@missing", "@out"},
      {"-k", "-D", "@letter.koi8", "@out"},
      {"-kU", "@letter.koi8", "@out"},
      {"@letter.utf8", "@out"},
  };
  std::vector<Outcome> first;
  for (const auto& args : cases) first.push_back(run(args));

  // What these runs must give, as the program gives it.
  EXPECT_EQ(first[0].run.status, 0);
  EXPECT_EQ(first[0].run.standardError, "input koi8->cp866, output cp1251\n");
  EXPECT_EQ(first[0].written, recode::encodeFor(letter_, "wd"));
  EXPECT_EQ(first[1].run.status, 0);
  // The table pairs abc with xyz, so "a cab" becomes "x zxy"; the space has no pair and stays, and
  // CR LF comes out as LF.
  EXPECT_EQ(first[1].written, "x zxy\nyzx\n");
  EXPECT_EQ(first[3].run.status, 1);
  EXPECT_EQ(first[4].run.status, 1);
  EXPECT_EQ(first[4].run.standardError,
            "Can not open input file " + dir_ + "/missing\nNo such file or directory\n");
  EXPECT_EQ(first[4].written, "");
  EXPECT_EQ(first[5].written, letter_);
  EXPECT_EQ(first[6].run.standardError, "input koi8->cp866, output utf-8\n");
  EXPECT_EQ(first[6].written, russian::kLetter);
  EXPECT_EQ(first[7].run.standardError, "input utf-8, output cp866\n");
  EXPECT_EQ(first[7].written, letter_);

  // Again, in the other order: every run as it was on its own.
  for (std::size_t i = cases.size(); i-- > 0;) {
    SCOPED_TRACE(cases[i].front());
    EXPECT_TRUE(run(cases[i]) == first[i]);
  }
}

}  // namespace
}  // namespace glifon
