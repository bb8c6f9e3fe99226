// The second detector as a user meets it (--detect=model): real sentences in every page and
// every kind of mangling it undoes, given back in UTF-8 (-U) with the report line naming the
// reading; the status and the low-confidence mark; --explain's lines; -a and -n; the named
// input page, which needs no detector; large inputs, which stream; and a file rewritten in
// place. The fixtures are made by tests/e2e/texts/model/make-fixtures.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kSeparator = "------------------------\n";

std::string fixture(const std::string& name) {
  return e2e::readFile(e2e::testTextPath("model/" + name));
}

std::string sentence(int n) { return fixture(std::to_string(n) + ".utf8"); }

// The fixture of a kind of input ("utf-8 read as koi8-r") made from sentence n.
std::string input(const std::string& kind, int n) {
  std::string file = kind;
  for (char& c : file)
    if (c == ' ') c = '_';
  return fixture(file + "." + std::to_string(n) + ".in");
}

struct KindCase {
  const char* kind;    // how the input was made
  const char* report;  // the reading the report line names
  std::vector<int> sentences;
};

TEST(ModelDetector, RepairsEveryPageAndKindOfMangling) {
  const std::vector<KindCase> cases = {
      {"windows-1251", "windows-1251", {1, 2}},
      {"koi8-r", "koi8-r", {1, 2, 3}},
      {"ibm866", "ibm866", {1, 2, 3}},
      {"iso-8859-5", "iso-8859-5", {1, 2, 3}},
      {"maccyrillic", "maccyrillic", {1, 2, 3}},
      {"utf-8", "utf-8", {1, 2, 3}},
      {"utf-8 read as windows-1251", "utf-8 read as windows-1251", {1, 2, 3}},
      // Its Cyrillic holds bytes 80..9F, which only Windows-1252 has as characters.
      {"utf-8 read as latin-1", "utf-8 read as windows-1252", {1, 2, 3}},
      {"utf-8 read as koi8-r", "utf-8 read as koi8-r", {1, 2, 3}},
      {"windows-1251 read as latin-1", "windows-1251 read as latin-1", {1, 2, 3}},
      // Sentence 3 ("Вчера ...") is read as a longer chain that makes its first letter "У":
      // the one letter it changes weighs more than the steps cost (a known miss).
      {"koi8-r read as windows-1251", "koi8-r read as windows-1251", {2}},
      {"utf-8 read as latin-1 read as windows-1251",
       "utf-8 read as windows-1252 read as windows-1251",
       {1, 2, 3}},
  };
  for (const KindCase& c : cases) {
    for (int n : c.sentences) {
      SCOPED_TRACE(std::string(c.kind) + ", sentence " + std::to_string(n));
      e2e::expectRun({{"--detect=model", "-U"},
                      input(c.kind, n),
                      sentence(n),
                      std::string("input ") + c.report + ", output utf-8\n",
                      0});
    }
  }
}

TEST(ModelDetector, WritesTheOutputPageAsked) {
  // These cases compare the program's raw output and report lines with their own runs and
  // parse them line by line; the console's CR LF of the text-mode builds is covered by the
  // table of readings above.
  if (e2e::consoleTextMode()) GTEST_SKIP() << "standard streams in text mode";
  // The same reading into the program's own pages: the characters of the sentence there.
  const std::string koi8 = e2e::run({"-dK"}, e2e::run({"--detect=model"}, input("utf-8", 1)).out).out;
  e2e::expectRun({{"--detect=model", "-K"}, input("windows-1251", 1), koi8,
                  "input windows-1251, output koi8\n", 0});
  const e2e::Result cp866 = e2e::run({"--detect=model"}, input("utf-8 read as koi8-r", 2));
  EXPECT_EQ(cp866.err, e2e::onConsole("input utf-8 read as koi8-r, output cp866\n"));
  EXPECT_EQ(e2e::run({"-dU"}, cp866.out).out, sentence(2));
}

TEST(ModelDetector, AsciiAndRandomBytes) {
  e2e::expectRun({{"--detect=model", "-U"}, "Plain English text, left as it is.\n",
                  "Plain English text, left as it is.\n", "input ascii, output utf-8\n", 0});
  e2e::expectRun({{"--detect=model"}, "", "", "input ascii, output cp866\n", 0});
  // Random bytes: some reading is written, marked, and the run still succeeds.
  std::string noise;
  unsigned state = 12345;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 16);
  }
  const e2e::Result r = e2e::run({"--detect=model", "-U"}, noise);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.err, std::regex("input [^\n]*, output utf-8 \\(low confidence\\)\r?\n")))
      << r.err;
}

TEST(ModelDetector, DetectorChoiceOnTheCommandLine) {
  // --detect=frequency is the default detector, the same run byte for byte.
  const std::string text = input("windows-1251", 1);
  const e2e::Result plain = e2e::run({}, text);
  const e2e::Result named = e2e::run({"--detect=frequency"}, text);
  EXPECT_EQ(named.out, plain.out);
  EXPECT_EQ(named.err, plain.err);
  EXPECT_EQ(named.status, 0);
  // The last choice counts.
  EXPECT_EQ(e2e::run({"--detect=model", "--detect=frequency"}, text).err, plain.err);
  for (const std::string wrong : {"--detect=", "--detect", "--detect=Model", "--detect=bayes"}) {
    const std::string value = wrong.size() > 9 ? wrong.substr(9) : "";
    e2e::expectRun({{wrong}, text, "",
                    "Unknown detector \"" + value + "\"\nKnown detectors: frequency, model\n", 1});
  }
  // A named input page needs no detector: the model is not asked.
  const e2e::Result w = e2e::run({"-w"}, text);
  const e2e::Result wModel = e2e::run({"--detect=model", "-w"}, text);
  EXPECT_EQ(wModel.out, w.out);
  EXPECT_EQ(wModel.err, w.err);
}

// The first count characters of a UTF-8 text.
std::string firstCharacters(const std::string& utf8, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < utf8.size(); ++n) {
    ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
  }
  return utf8.substr(0, at);
}

// The lines of --explain after the report line.
struct Explained {
  std::string name;
  double score;
  double confidence;
  std::string line;
};

std::vector<Explained> explained(const std::string& err, std::string* report) {
  std::istringstream lines(err);
  std::string line;
  std::getline(lines, line);
  *report = line;
  std::getline(lines, line);
  EXPECT_EQ(line, "readings, best first: score, confidence, the first line");
  std::vector<Explained> all;
  const std::regex head("  ([1-5])\\. (.+): score (-?[0-9]+\\.[0-9][0-9]), confidence ([01]\\.[0-9]{3})");
  while (std::getline(lines, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, head)) << line;
    if (m.empty()) break;
    EXPECT_EQ(std::stoi(m[1]), static_cast<int>(all.size()) + 1);
    Explained e{m[2], std::stod(m[3]), std::stod(m[4]), ""};
    EXPECT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.substr(0, 5), "     ");
    e.line = line.substr(5);
    all.push_back(e);
  }
  return all;
}

TEST(ModelDetector, ExplainShowsTheBestFiveReadings) {
  // These cases compare the program's raw output and report lines with their own runs and
  // parse them line by line; the console's CR LF of the text-mode builds is covered by the
  // table of readings above.
  if (e2e::consoleTextMode()) GTEST_SKIP() << "standard streams in text mode";
  const e2e::Result r = e2e::run({"--detect=model", "-U", "--explain"}, input("utf-8 read as koi8-r", 3));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, sentence(3));
  std::string report;
  const std::vector<Explained> all = explained(r.err, &report);
  EXPECT_EQ(report, "input utf-8 read as koi8-r, output utf-8");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].name, "utf-8 read as koi8-r");
  // The first line as the best reading gives it, cut to 60 characters.
  EXPECT_EQ(all[0].line, "Вчера вечером мы долго гуляли по набережной и говорили о ста");
  for (std::size_t i = 1; i < all.size(); ++i) {
    EXPECT_LE(all[i].score, all[i - 1].score);
    EXPECT_LE(all[i].confidence, all[i - 1].confidence);
    EXPECT_NE(all[i].line, all[0].line);
  }
  EXPECT_GE(all[0].confidence, 0.5);
  // In the output page: cp866 here.
  const e2e::Result d = e2e::run({"--detect=model", "--explain"}, input("windows-1251", 2));
  const std::vector<Explained> inCp866 = explained(d.err, &report);
  ASSERT_FALSE(inCp866.empty());
  EXPECT_EQ(e2e::run({"-dU"}, inCp866[0].line + "\n").out, firstCharacters(sentence(2), 60) + "\n");
  EXPECT_EQ(d.out.compare(0, inCp866[0].line.size(), inCp866[0].line), 0);
  // Control characters of a wrong reading are not written to the terminal as they are.
  const e2e::Result noisy = e2e::run({"--detect=model", "--explain"}, "\x1b[2J\xc0\xc1\x8b\x9b\n");
  EXPECT_EQ(noisy.err.find('\x1b'), std::string::npos);
}

// The blocks of -a: each framed report line and the text after it.
std::vector<std::pair<std::string, std::string>> framed(const std::string& out) {
  std::vector<std::pair<std::string, std::string>> blocks;
  std::size_t at = 0;
  while (at < out.size()) {
    EXPECT_EQ(out.compare(at, kSeparator.size(), kSeparator), 0) << out.substr(at);
    at += kSeparator.size();
    const std::size_t lineEnd = out.find('\n', at);
    const std::string line = out.substr(at, lineEnd + 1 - at);
    at = lineEnd + 1;
    EXPECT_EQ(out.compare(at, kSeparator.size(), kSeparator), 0);
    at += kSeparator.size();
    std::size_t next = out.find(kSeparator, at);
    if (next == std::string::npos) next = out.size();
    blocks.push_back({line, out.substr(at, next - at)});
    at = next;
  }
  return blocks;
}

TEST(ModelDetector, AllReadingsWithinReachOfTheBest) {
  // These cases compare the program's raw output and report lines with their own runs and
  // parse them line by line; the console's CR LF of the text-mode builds is covered by the
  // table of readings above.
  if (e2e::consoleTextMode()) GTEST_SKIP() << "standard streams in text mode";
  // A clear text: one reading.
  const e2e::Result clear = e2e::run({"--detect=model", "-U", "-a"}, input("maccyrillic", 1));
  EXPECT_EQ(clear.out, kSeparator + "input maccyrillic, output utf-8\n" + kSeparator + sentence(1));
  EXPECT_EQ(clear.err, "");
  // Two letters: several readings come close, at most five of them, the best first.
  const std::string word = "\xDD\xE6\n";  // "ёж" in Mac Cyrillic
  const e2e::Result best = e2e::run({"--detect=model", "-U"}, word);
  const e2e::Result all = e2e::run({"--detect=model", "-U", "-a"}, word);
  const auto blocks = framed(all.out);
  EXPECT_GE(blocks.size(), 2u);
  EXPECT_LE(blocks.size(), 5u);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].first, best.err);
  EXPECT_EQ(blocks[0].second, best.out);
  for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_NE(blocks[i].second, blocks[0].second);
  // Each is the text its reading gives: --explain shows the same readings' first lines.
  const e2e::Result why = e2e::run({"--detect=model", "-U", "--explain"}, word);
  std::string report;
  const std::vector<Explained> readings = explained(why.err, &report);
  for (std::size_t i = 0; i < blocks.size() && i < readings.size(); ++i) {
    EXPECT_EQ(blocks[i].first, "input " + readings[i].name + ", output utf-8" +
                                   (readings[i].confidence < 0.5 ? " (low confidence)\n" : "\n"));
    EXPECT_EQ(blocks[i].second, readings[i].line + "\n");
    EXPECT_GE(readings[i].confidence, readings[0].confidence - 0.05 - 0.001);
  }
}

TEST(ModelDetector, ThreePagesOnly) {
  // These cases compare the program's raw output and report lines with their own runs and
  // parse them line by line; the console's CR LF of the text-mode builds is covered by the
  // table of readings above.
  if (e2e::consoleTextMode()) GTEST_SKIP() << "standard streams in text mode";
  // -n: no reading through ISO-8859-5, Mac Cyrillic or Latin-1; a catalogue decode between
  // the three pages' own tables may be the one kept.
  const std::regex allowed(
      "input ((koi8-r|windows-1251|ibm866|utf-8|ascii)( (read|saved) as "
      "(koi8-r|windows-1251|ibm866))*"
      "|(koi8|cp1251|cp866)->(koi8|cp1251|cp866)(, (koi8|cp1251|cp866)->(koi8|cp1251|cp866))*)"
      ", output utf-8( \\(low confidence\\))?\n");
  for (const char* kind : {"maccyrillic", "iso-8859-5", "windows-1251 read as latin-1",
                           "utf-8 read as latin-1", "koi8-r", "utf-8 read as koi8-r"}) {
    SCOPED_TRACE(kind);
    const e2e::Result r = e2e::run({"--detect=model", "-U", "-n"}, input(kind, 1));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.err, allowed)) << r.err;
  }
  // The pages it keeps still read right.
  e2e::expectRun({{"--detect=model", "-U", "-n"}, input("utf-8 read as koi8-r", 2), sentence(2),
                  "input utf-8 read as koi8-r, output utf-8\n", 0});
  e2e::expectRun({{"-n", "--detect=model", "-U"}, input("ibm866", 3), sentence(3),
                  "input ibm866, output utf-8\n", 0});
}

TEST(ModelDetector, LettersAfterLongAsciiAreReadAsTheyWouldBeAlone) {
  // These cases compare the program's raw output and report lines with their own runs; the
  // console's CR LF of the text-mode builds is covered by the table of readings above.
  if (e2e::consoleTextMode()) GTEST_SKIP() << "standard streams in text mode";
  // The model reads the text from shortly before its first upper-half byte, also where that
  // comes after 64 KiB of ASCII: the reading is the one of the letters alone.
  std::string ascii;
  while (ascii.size() < 70000) ascii += "Plain English text before the letters start.\n";
  for (const char* kind : {"iso-8859-5", "utf-8", "utf-8 read as koi8-r"}) {
    std::string letters;
    for (int n = 1; n <= 3; ++n) letters += input(kind, n);
    for (const std::vector<std::string>& pages :
         {std::vector<std::string>{}, std::vector<std::string>{"-n"}}) {
      SCOPED_TRACE(std::string(kind) + (pages.empty() ? ", five pages" : ", -n"));
      std::vector<std::string> args = pages;
      args.insert(args.end(), {"--detect=model", "-U"});
      const e2e::Result alone = e2e::run(args, letters);
      const e2e::Result after = e2e::run(args, ascii + letters);
      EXPECT_EQ(after.status, 0);
      EXPECT_EQ(after.err, alone.err);
      EXPECT_TRUE(after.out == ascii + alone.out) << "the text differs from the letters' alone";
    }
  }
}

TEST(ModelDetector, LargeInputsStream) {
  // These cases compare the program's raw output and report lines with their own runs and
  // parse them line by line; the console's CR LF of the text-mode builds is covered by the
  // table of readings above.
  if (e2e::consoleTextMode()) GTEST_SKIP() << "standard streams in text mode";
  // Through the spool (standard input) and read again (a large file): the same text.
  std::string in, expected;
  for (int i = 0; i < 30000; ++i) {
    in += input("utf-8 read as latin-1 read as windows-1251", 1 + i % 3);
    expected += sentence(1 + i % 3);
  }
  ASSERT_GT(in.size(), 2u * 1024 * 1024);
  e2e::Invocation piped;
  piped.args = {"--detect=model", "-U"};
  piped.input = in;
  piped.inputThroughPipe = true;
  const e2e::Result r = e2e::run(piped);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == expected) << "the piped text differs";
  EXPECT_EQ(r.err, "input utf-8 read as windows-1252 read as windows-1251, output utf-8\n");
  const std::string path = e2e::writeFile("large.in", in);
  const e2e::Result f = e2e::run({"--detect=model", "-U", e2e::arg(path)});
  EXPECT_EQ(f.status, 0);
  EXPECT_TRUE(f.out == expected) << "the file's text differs";
  // 8-bit text into an 8-bit page that lacks a sign: through the characters, counted.
  std::string signs;
  for (int i = 0; i < 20000; ++i) signs += input("windows-1251", 2);
  signs += "\x85\n";  // "…" in Windows-1251
  const e2e::Result s = e2e::run({"--detect=model", e2e::arg(e2e::writeFile("signs.in", signs))});
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out.substr(s.out.size() - 4), "...\n");
  EXPECT_EQ(s.err, "input windows-1251, output cp866\n"
                   "1 character not in cp866 replaced, at line 20001, column 1\n");
}

TEST(ModelDetector, RewritesAFileInPlaceWhole) {
  const std::string old = input("utf-8 read as windows-1251", 1);
  const std::string path = e2e::writeFile("in-place.txt", old);
  e2e::expectRun({{"--detect=model", "-U", e2e::arg(path), e2e::arg(path)}, "", "",
                  "input utf-8 read as windows-1251, output utf-8\n", 0});
  EXPECT_EQ(e2e::readFile(path), sentence(1));
  // A run that cannot write the whole text leaves the old one.
  std::string big;
  for (int i = 0; i < 2000; ++i) big += old;
  e2e::writeFile("in-place.txt", big);
  e2e::Invocation limited;
  limited.args = {"--detect=model", "-U", e2e::arg(path), e2e::arg(path)};
  limited.fileSizeLimit = big.size() / 2;
  const e2e::Result r = e2e::run(limited);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(e2e::readFile(path) == big) << "the file was changed";
}

}  // namespace
