// The bash completion that is installed with the program: bash loads it and completes
// command lines in a directory with a few files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kCompletion = std::string(GLIFON_SAMPLES_DIR) + "/../completion/glifon.bash";

// The words bash offers for the last word of the line; the line is given word by word.
std::vector<std::string> complete(const std::vector<std::string>& words) {
  const std::string dir = e2e::scratchDir();
  std::string script = "cd '" + dir + "' || exit 9\nsource '" + kCompletion + "' || exit 9\n";
  script += "COMP_WORDS=(";
  for (const std::string& w : words) script += " '" + w + "'";
  script += " )\nCOMP_CWORD=" + std::to_string(words.size() - 1) + "\n";
  script += "_glifon\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  e2e::writeFile("complete.sh", script);
  const std::string out = dir + "/complete.out";
  const int status =
      std::system(("bash '" + dir + "/complete.sh' >'" + out + "' 2>&1").c_str());
  EXPECT_EQ(status, 0) << e2e::readFile(out);
  std::vector<std::string> offered;
  std::istringstream lines(e2e::readFile(out));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  std::sort(offered.begin(), offered.end());
  return offered;
}

using Words = std::vector<std::string>;

TEST(Completion, OptionsPathsAndTheTransfile) {
  e2e::writeFile("letter.koi8", "");
  e2e::writeFile("lemon.txt", "");
  e2e::writeFile("table.tab", "");
  const struct {
    Words line;
    Words offered;
  } cases[] = {
      {{"glifon", "le"}, {"lemon.txt", "letter.koi8"}},
      {{"glifon", "--ver"}, {"--ver", "--version"}},
      {{"glifon", "--"}, {"--help", "--url", "--ver", "--version"}},
      {{"glifon", "-kW"}, {"-kW"}},
      // After t the next word is the transfile, whatever the letters around it.
      {{"glifon", "-t", "ta"}, {"table.tab"}},
      {{"glifon", "-nt", "ta"}, {"table.tab"}},
      {{"glifon", "-t", "table.tab", "le"}, {"lemon.txt", "letter.koi8"}},
      // In -qt the t is the special character of q: "in" and "out" are both paths.
      {{"glifon", "-qt", "in", "ta"}, {"table.tab"}},
      {{"glifon", "-qt", "in", "out", "ta"}, {}},
      // Nothing after the second path is read by the program, so nothing is offered.
      {{"glifon", "in", "out", "le"}, {}},
      {{"glifon", "-t", "table.tab", "in", "out", "--"}, {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& w : c.line) label += "[" + w + "] ";
    SCOPED_TRACE(label);
    EXPECT_EQ(complete(c.line), c.offered);
  }
}

TEST(Completion, ADashOffersEveryOption) {
  const Words offered = complete({"glifon", "-"});
  for (const char* option : {"-k", "-w", "-m", "-i", "-d", "-K", "-W", "-M", "-I", "-D", "-n",
                             "-q", "-a", "-t", "-?", "--help", "--version"}) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
  }
}

}  // namespace
