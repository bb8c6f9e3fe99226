// The detection run as a user meets it: which decode the program reports for a text, the
// converted text on standard output or in a file, and with -a every top-rated decode framed
// by separator lines in the output. Texts in other code pages and through chains of wrong
// re-codings are made from cp866 text by the program itself, with a named input and output
// code page, one conversion per pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "detect/russian_text.h"
#include "e2e/harness.h"

namespace {

const std::string kSeparator = "------------------------\n";

const std::string& letter() {
  static const std::string text = russian::toCp866(russian::kLetter);
  return text;
}

const std::string& note() {
  static const std::string text = russian::toCp866(russian::kNote);
  return text;
}

// The bytes through the pair xy (read as code page x, written as code page y), converted by
// the program with -x -Y between two files.
std::string throughPair(const std::string& bytes, char x, char y) {
  e2e::writeFile("pair-in", bytes);
  const std::string option = std::string("-") + x + static_cast<char>(std::toupper(y));
  const e2e::Result result = e2e::run({option, "pair-in", "pair-out"});
  EXPECT_EQ(result.status, 0) << option;
  return e2e::readFile(e2e::scratchDir() + "/pair-out");
}

// The special decode's table as it is documented: input byte 0x80 + k becomes entry k.
const unsigned char kSpecialMap[128] = {
    0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
    0xF2, 0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE, 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC, 0xE0, 0xF1,
    0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xBF, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xB0, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1,
    0xB3, 0xA3, 0xB2, 0xB1, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0x9B,
};

// The text that the decode of this name turns back into the cp866 text: the reverse of each of
// its pairs, the last pair first; for the special decode, its table read backwards.
std::string encodeFor(const std::string& cp866, const std::string& name) {
  std::string out = cp866;
  if (name == "s") {
    unsigned char inverse[128];
    for (int k = 0; k < 128; ++k)
      inverse[kSpecialMap[k] - 0x80] = static_cast<unsigned char>(0x80 + k);
    for (char& c : out) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (b >= 0x80) c = static_cast<char>(inverse[b - 0x80]);
    }
    return out;
  }
  for (std::size_t i = name.size(); i >= 2; i -= 2)
    out = throughPair(out, name[i - 1], name[i - 2]);
  return out;
}

std::string block(const std::string& line, const std::string& text) {
  return kSeparator + line + kSeparator + text;
}

TEST(Detection, ReportLinesAndConvertedText) {
  const struct {
    std::vector<std::string> options;
    std::string text;  // cp866
    std::string made;  // the decode that turns the input back into the text
    char outputPage;   // the letter of the page the output is in
    std::string line;
  } cases[] = {
      {{"-d"}, letter(), "dd", 'd', "input cp866->cp866, output cp866\n"},
      {{},
       "Plain ASCII text.\nNo Cyrillic at all.\n",
       "dd",
       'd',
       "input cp866->cp866, output cp866\n"},
      {{"-K"}, "ASCII only\n", "dd", 'k', "input cp866->cp866, output koi8\n"},
      {{"-k"}, letter(), "kd", 'd', "input koi8->cp866, output cp866\n"},
      {{"-kW"}, letter(), "kd", 'w', "input koi8->cp866, output cp1251\n"},
      {{"-m", "-K"}, letter(), "md", 'k', "input mac->cp866, output koi8\n"},
      {{"-w"}, "ASCII only\n", "dd", 'd', "input cp1251->cp866, output cp866\n"},
      {{"-ni"}, letter(), "id", 'd', "input iso8859-5->cp866, output cp866\n"},
      {{"-nm"}, note(), "md", 'd', "input mac->cp866, output cp866\n"},
      {{}, letter(), "kd", 'd', "input koi8->cp866, output cp866\n"},
      {{"-n"}, note(), "wd", 'd', "input cp1251->cp866, output cp866\n"},
      {{"-I"}, note(), "md", 'i', "input mac->cp866, output iso8859-5\n"},
      {{}, letter(), "dk", 'd', "input cp866->koi8, output cp866\n"},
      {{}, letter(), "wdkd", 'd', "input cp1251->cp866, koi8->cp866, output cp866\n"},
      {{"-M"},
       note(),
       "wdkdwd",
       'm',
       "input cp1251->cp866, koi8->cp866, cp1251->cp866, output mac\n"},
      {{}, letter(), "s", 'd', "input special koi8r->cp866, output cp866\n"},
      {{"-W"}, note(), "s", 'w', "input special koi8r->cp866, output cp1251\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string input = encodeFor(c.text, c.made);
    const std::string expected = throughPair(c.text, 'd', c.outputPage);
    e2e::writeFile("text", input);
    std::vector<std::string> args = c.options;
    args.push_back("text");
    const e2e::Result result = e2e::run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, e2e::onConsole(c.line));
    EXPECT_EQ(result.out, e2e::onConsole(expected));
  }
}

TEST(Detection, BundledKoi8Letter) {
  const e2e::Result result = e2e::run({e2e::arg(e2e::samplePath("letter.koi8"))});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, e2e::onConsole("input koi8->cp866, output cp866\n"));
  const std::string start = e2e::onConsole(russian::toCp866("Дорогой Николай Петрович!\n"));
  EXPECT_EQ(result.out.substr(0, start.size()), start);
}

TEST(Detection, StandardInputAndReportBeforeText) {
  const e2e::Result result = e2e::run({}, encodeFor(note(), "kd"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, e2e::onConsole("input koi8->cp866, output cp866\n"));
  EXPECT_EQ(result.out, e2e::onConsole(note()));
}

// A text of several megabytes through a pipe is stored while it is read, and counted there:
// the report and the text are those of the same text read from a file. One text is mostly
// one page with a long stretch in another, so that counts left out would show.
TEST(Detection, LargeTextThroughAPipeAsFromAFile) {
  std::string letters;
  while (letters.size() < 3 * 1024 * 1024) letters += letter();
  const std::string koi8 = encodeFor(letters, "kd");
  const std::string cp1251 = encodeFor(letters, "wd");
  const struct {
    const char* what;
    std::string text;
    std::string line;
  } cases[] = {
      {"koi8", koi8, "input koi8->cp866, output cp866\n"},
      {"cp1251 through koi8", encodeFor(letters, "wdkd"),
       "input cp1251->cp866, koi8->cp866, output cp866\n"},
      {"a third koi8, then cp1251", koi8.substr(0, koi8.size() / 3) + cp1251,
       "input cp1251->cp866, output cp866\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::writeFile("large", c.text);
    const e2e::Result fromFile = e2e::run({"large"});
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromFile.err, e2e::onConsole(c.line));
    e2e::Invocation piped;
    piped.input = c.text;
    piped.inputThroughPipe = true;
    const e2e::Result fromPipe = e2e::run(piped);
    EXPECT_EQ(fromPipe.status, 0);
    EXPECT_EQ(fromPipe.err, fromFile.err);
    EXPECT_TRUE(fromPipe.out == fromFile.out);
  }
}

TEST(Detection, ReportStaysOnStandardErrorWithAnOutputFile) {
  e2e::writeFile("in", encodeFor(letter(), "wd"));
  const e2e::Result result = e2e::run({"-K", "in", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, e2e::onConsole("input cp1251->cp866, output koi8\n"));
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(e2e::readFile(e2e::scratchDir() + "/out"), throughPair(letter(), 'd', 'k'));
}

// The two decodes that share the top rating with three pages are kd and kwwd. The note has no
// final line end, so each separator after it follows on the same line.
TEST(Detection, AllDecodesFramesEachTopDecode) {
  e2e::writeFile("in", encodeFor(note(), "kd"));
  const std::string expected = block("input koi8->cp866, output cp866\n", note()) +
                               block("input koi8->cp1251, cp1251->cp866, output cp866\n", note());

  const e2e::Result toStdout = e2e::run({"-an", "in"});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_EQ(toStdout.err, "");
  EXPECT_EQ(toStdout.out, e2e::onConsole(expected));

  const e2e::Result toFile = e2e::run({"-a", "-n", "in", "out"});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.err, "");
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(e2e::readFile(e2e::scratchDir() + "/out"), expected);
}

TEST(Detection, AllDecodesWritesOneBlockForANamedPageOrNoUpperHalf) {
  e2e::writeFile("koi8", encodeFor(letter(), "kd"));
  const e2e::Result named = e2e::run({"-ak", "koi8"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(named.out, e2e::onConsole(block("input koi8->cp866, output cp866\n", letter())));

  const std::string ascii = "no upper half here";
  const e2e::Result plain = e2e::run({"-a"}, ascii);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, e2e::onConsole(block("input cp866->cp866, output cp866\n", ascii)));

  const e2e::Result empty = e2e::run({"-aW"}, "");
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, "");
  EXPECT_EQ(empty.out, e2e::onConsole(block("input cp866->cp866, output cp1251\n", "")));
}

// With five pages a koi8 text is decoded alike by kd, kwwd and many longer chains; kd comes
// first, kwwd second, and each block holds the whole text.
TEST(Detection, AllDecodesWithFivePagesStartsWithTheShortest) {
  e2e::writeFile("koi8", encodeFor(letter(), "kd"));
  const e2e::Result result = e2e::run({"-a", "koi8", "out"});
  EXPECT_EQ(result.status, 0);
  const std::string out = e2e::readFile(e2e::scratchDir() + "/out");
  const std::string start = block("input koi8->cp866, output cp866\n", letter()) +
                            block("input koi8->cp1251, cp1251->cp866, output cp866\n", letter());
  EXPECT_EQ(out.substr(0, start.size()), start);
  EXPECT_GT(out.size(), start.size());
}

// A three-step decode whose steps a shorter chain also spells (kdwi: cp1251 to iso8859-5 in one
// step) is written after it, under its own report line.
TEST(Detection, AllDecodesNamesEveryChainOfTheSameConversion) {
  e2e::writeFile("in", encodeFor(letter(), "kdwdid"));
  const e2e::Result result = e2e::run({"-a", "in", "out"});
  EXPECT_EQ(result.status, 0);
  const std::string out = e2e::readFile(e2e::scratchDir() + "/out");
  const std::string first = block("input koi8->cp866, cp1251->iso8859-5, output cp866\n", letter());
  EXPECT_EQ(out.substr(0, first.size()), first);
  EXPECT_NE(out.find(block("input koi8->cp866, cp1251->cp866, iso8859-5->cp866, output cp866\n",
                           letter())),
            std::string::npos);
}

// The code page letter of a name in a report line.
char pageLetter(const std::string& page) {
  const std::map<std::string, char> letters = {
      {"cp866", 'd'}, {"koi8", 'k'}, {"cp1251", 'w'}, {"iso8859-5", 'i'}, {"mac", 'm'}};
  const auto found = letters.find(page);
  EXPECT_NE(found, letters.end()) << page;
  return found != letters.end() ? found->second : '?';
}

// The decode name a report line spells: "input koi8->cp866, cp1251->cp866, output cp866\n"
// gives "kdwd", the special table's line "s".
std::string decodeNameOf(const std::string& line) {
  const std::string start = "input ";
  const std::string end = " output ";
  EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
  const std::size_t stop = line.find(end);
  EXPECT_NE(stop, std::string::npos) << line;
  if (line.compare(0, start.size(), start) != 0 || stop == std::string::npos) return "?";
  if (line.compare(start.size(), 8, "special ") == 0) return "s";
  std::string name;
  // Steps are "x->y," one after the other, each followed by a space.
  for (std::size_t at = start.size(); at < stop;) {
    const std::size_t arrow = line.find("->", at);
    const std::size_t comma = line.find(',', at);
    if (arrow == std::string::npos || comma == std::string::npos || comma > stop) {
      ADD_FAILURE() << line;
      return "?";
    }
    name += pageLetter(line.substr(at, arrow - at));
    name += pageLetter(line.substr(arrow + 2, comma - arrow - 2));
    at = comma + 2;
  }
  return name;
}

// The map of the pair xy, 128 bytes for 0x80..0xFF, as the program applies it between two
// named code pages: every upper-half byte once, through -x -Y.
const std::string& pairMap(char x, char y) {
  static std::map<std::string, std::string> maps;
  const std::string key{x, y};
  auto found = maps.find(key);
  if (found == maps.end()) {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    const std::string map = throughPair(bytes, x, y);
    EXPECT_EQ(map.size(), 128u) << key;
    found = maps.emplace(key, map).first;
  }
  return found->second;
}

// The map of a decode composed the long way, the plain reference for what the program writes:
// each upper-half byte through the pairs of the name one after the other, or through the
// special table.
std::string plainDecodeMap(const std::string& name) {
  std::string map;
  for (int b = 0x80; b <= 0xFF; ++b) {
    int byte = b;
    if (name == "s") {
      byte = kSpecialMap[byte - 0x80];
    } else {
      for (std::size_t i = 0; i + 1 < name.size(); i += 2) {
        byte = static_cast<unsigned char>(pairMap(name[i], name[i + 1])[byte - 0x80]);
      }
    }
    map += static_cast<char>(byte);
  }
  return map;
}

std::string throughMap(const std::string& text, const std::string& map) {
  std::string out = text;
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) c = map[b - 0x80];
  }
  return out;
}

// Where two texts first differ, -1 when they are equal: texts of a few hundred bytes fail
// with one number instead of both texts.
long firstDifference(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(common);
}

struct Block {
  std::string line;
  std::string text;
};

// The blocks that -a writes: a separator, the report line, a separator, then the text up to the
// next separator that opens a report line (the text need not end with a line end).
std::vector<Block> blocksOf(const std::string& out) {
  const std::string opening = kSeparator + "input ";
  std::vector<Block> blocks;
  std::size_t at = 0;
  while (at < out.size()) {
    if (out.compare(at, opening.size(), opening) != 0) {
      ADD_FAILURE() << "no report line at byte " << at;
      break;
    }
    const std::size_t lineStart = at + kSeparator.size();
    const std::size_t newline = out.find('\n', lineStart);
    const std::size_t lineEnd = newline == std::string::npos ? out.size() : newline + 1;
    if (out.compare(lineEnd, kSeparator.size(), kSeparator) != 0) {
      ADD_FAILURE() << "no separator after the report line at byte " << lineEnd;
      break;
    }
    const std::size_t textStart = lineEnd + kSeparator.size();
    std::size_t next = out.find(opening, textStart);
    if (next == std::string::npos) next = out.size();
    blocks.push_back(
        {out.substr(lineStart, lineEnd - lineStart), out.substr(textStart, next - textStart)});
    at = next;
  }
  return blocks;
}

// Every text that is written is the input through the map of the decode that its report line
// names, composed the long way: with -a for every top-rated decode, with and without -n, on
// texts whose top decodes are three-pair chains. A chain's map is composed when it is rated and
// again when it is written, after the ranking has re-sorted the catalogue; nothing kept from
// the first composition may stand in for the second.
TEST(Detection, EveryWrittenTextIsTheMapOfTheDecodeItsLineNames) {
  const std::string chain1 = e2e::readFile(e2e::testTextPath("three-pair-chain-1.txt"));
  const std::string chain2 = e2e::readFile(e2e::testTextPath("three-pair-chain-2.txt"));
  const std::string chain3 = e2e::readFile(e2e::testTextPath("three-pair-chain-3.txt"));
  const struct {
    std::vector<std::string> options;
    std::string input;
    std::string line;  // the report line of the decode written at this index (0 without -a)
    std::size_t index;
  } cases[] = {
      {{"-n"}, chain1, "input cp866->cp1251, cp866->koi8, cp1251->cp866, output cp866\n", 0},
      {{"-an"}, chain1, "input cp866->cp1251, cp866->koi8, cp1251->cp866, output cp866\n", 0},
      {{"-a"}, chain1, "input cp866->cp1251, cp866->koi8, cp1251->cp866, output cp866\n", 1},
      {{"-n"}, chain2, "input koi8->cp866, koi8->cp866, output cp866\n", 0},
      {{"-na"}, chain2, "input koi8->cp866, koi8->cp1251, cp1251->cp866, output cp866\n", 1},
      {{"-a"}, chain2, "input koi8->cp866, koi8->cp1251, cp1251->cp866, output cp866\n", 2},
      {{"-a"}, chain3, "input cp866->mac, cp1251->cp866, iso8859-5->cp1251, output cp866\n", 2},
      {{"-an"}, chain3, "input cp866->koi8, koi8->cp1251, cp1251->cp866, output cp866\n", 1},
      {{}, chain3, "input cp1251->iso8859-5, mac->cp1251, output cp866\n", 0},
      {{"-a"},
       encodeFor(note(), "wdkdwd"),
       "input cp1251->cp866, koi8->cp866, cp1251->cp866, output cp866\n",
       0},
      {{"-an"},
       encodeFor(letter(), "dwdkwd"),
       "input cp866->cp1251, cp866->koi8, cp1251->cp866, output cp866\n",
       0},
      {{"-n"},
       encodeFor(letter(), "dwkdwk"),
       "input cp866->cp1251, koi8->cp866, cp1251->koi8, output cp866\n",
       0},
      {{"-a"},
       encodeFor(letter(), "kwdkwd"),
       "input koi8->cp1251, cp866->koi8, cp1251->cp866, output cp866\n",
       0},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& option : c.options) label += option + " ";
    SCOPED_TRACE(label + c.line);
    e2e::writeFile("in", c.input);
    std::vector<std::string> args = c.options;
    args.push_back("in");
    if (label.find('a') == std::string::npos) {
      // One decode: its report line on standard error, its text on standard output.
      const e2e::Result result = e2e::run(args);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, e2e::onConsole(c.line));
      const std::string expected = throughMap(c.input, plainDecodeMap(decodeNameOf(c.line)));
      EXPECT_EQ(firstDifference(result.out, e2e::onConsole(expected)), -1);
      continue;
    }
    args.push_back("out");
    const e2e::Result result = e2e::run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const std::vector<Block> blocks = blocksOf(e2e::readFile(e2e::scratchDir() + "/out"));
    ASSERT_GT(blocks.size(), c.index);
    EXPECT_EQ(blocks[c.index].line, c.line);
    std::size_t threePair = 0;
    for (const Block& block : blocks) {
      const std::string name = decodeNameOf(block.line);
      if (name.size() == 6) ++threePair;
      EXPECT_EQ(firstDifference(block.text, throughMap(c.input, plainDecodeMap(name))), -1)
          << block.line;
    }
    EXPECT_GT(threePair, 0u);
  }
}

}  // namespace
