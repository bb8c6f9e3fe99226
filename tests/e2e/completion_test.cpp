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
      {{"glifon", "--"},
       {"--backup", "--backup=", "--detect=frequency", "--detect=model", "--explain", "--from=",
        "--help", "--in-place", "--jobs=", "--list", "--to=", "--url", "--ver", "--version"}},
      {{"glifon", "--t"}, {"--to="}},
      {{"glifon", "--in"}, {"--in-place"}},
      {{"glifon", "--j"}, {"--jobs="}},
      // With a batch option every word is a file, however many come before.
      {{"glifon", "--in-place", "a", "b", "le"}, {"lemon.txt", "letter.koi8"}},
      {{"glifon", "a", "--list", "b", "le"}, {"lemon.txt", "letter.koi8"}},
      {{"glifon", "--det"}, {"--detect=frequency", "--detect=model"}},
      // The page words and their names, with "=" a word of its own as bash splits it, and
      // not.
      {{"glifon", "--to", "="}, {"866",          "cp1251",     "cp866",      "ibm866",
                                 "iso-8859-5",   "iso8859-5",  "iso88595",   "iso_8859-5",
                                 "koi8",         "koi8-r",     "koi8r",      "mac",
                                 "maccyrillic",  "utf-8",      "utf8",       "win1251",
                                 "windows-1251", "x-mac-cyrillic"}},
      {{"glifon", "--to", "=", "ut"}, {"utf-8", "utf8"}},
      {{"glifon", "--from=iso"},
       {"--from=iso-8859-5", "--from=iso8859-5", "--from=iso88595", "--from=iso_8859-5"}},
      // The name is no path: two paths after it still end what is offered.
      {{"glifon", "--to", "=", "utf-8", "a", "le"}, {"lemon.txt", "letter.koi8"}},
      {{"glifon", "--to", "=", "utf-8", "a", "b", "le"}, {}},
      {{"glifon", "-kW"}, {"-kW"}},
      // After t the next word is the transfile, whatever the letters around it.
      {{"glifon", "-t", "ta"}, {"table.tab"}},
      {{"glifon", "-nt", "ta"}, {"table.tab"}},
      {{"glifon", "-t", "table.tab", "le"}, {"lemon.txt", "letter.koi8"}},
      // In -qt the t is the special character of q: "in" and "out" are both paths.
      {{"glifon", "-qt", "in", "ta"}, {"table.tab"}},
      {{"glifon", "-qt", "in", "out", "ta"}, {}},
      // With c the text is the clipboard's: no path is read, and the first ends the scan.
      {{"glifon", "-c", "le"}, {}},
      {{"glifon", "-kc", "-t", "ta"}, {"table.tab"}},
      {{"glifon", "in", "-c", "-"}, {}},
      // In -qc the c is the special character of q.
      {{"glifon", "-qc", "le"}, {"lemon.txt", "letter.koi8"}},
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
  for (const char* option : {"-k", "-w", "-m", "-i", "-d", "-K", "-W", "-M", "-I", "-D", "-U",
                             "-n", "-q", "-a", "-c", "-t", "-?", "--help", "--version",
                             "--ver", "--url", "--in-place", "--list", "--backup", "--backup=",
                             "--jobs=", "--to=", "--from=", "--detect=frequency"}) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
  }
}

}  // namespace

TEST(Completion, TheDetectorOptions) {
  EXPECT_EQ(complete({"glifon", "--de"}), (Words{"--detect=frequency", "--detect=model"}));
  EXPECT_EQ(complete({"glifon", "--ex"}), Words{"--explain"});
  const Words offered = complete({"glifon", "-"});
  for (const char* option : {"-U", "--detect=model", "--explain"}) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
  }
}
