#include "detect/utf8_census.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/utf8.h"
#include "tables/code_tables.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

bool census(std::string_view text) {
  Utf8Census c;
  c.feed(text);
  return c.finish();
}

// The census fed one byte at a time gives the same answer as fed the text whole.
bool censusByteByByte(std::string_view text) {
  Utf8Census c;
  for (char ch : text) c.feed(std::string_view(&ch, 1));
  return c.finish();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// UTF-8 text in a standard page; every character must be in it.
std::string inPage(StandardPage page, const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    const int b = byteOf(page, c);
    if (b < 0) {
      ADD_FAILURE() << iconvName(page) << " lacks U+" << std::hex << static_cast<unsigned>(c);
      return out;
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

// UTF-8 text in one of the program's own five pages (through cp866, its hub).
std::string inOwnPage(int index, const std::u32string& text) {
  std::string out = inPage(StandardPage::ibm866, text);
  for (char& ch : out) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 0x80) ch = static_cast<char>(highMapAt(CodeTables[index].toPage, b));
  }
  return out;
}

std::u32string fromUtf8(std::string_view text) { return decodeUtf8(text); }

std::vector<std::u32string> linesOf(const std::u32string& text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == U'\n') {
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t'; }

// Sentences: cut after . ! ? or … that a space or line end follows; trimmed.
std::vector<std::u32string> sentencesOf(const std::u32string& text) {
  std::vector<std::u32string> sentences;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool end = i + 1 == text.size() ||
                     ((c == U'.' || c == U'!' || c == U'?' || c == U'…') && isSpace(text[i + 1]));
    if (!end) continue;
    std::size_t from = start, to = i + 1;
    while (from < to && isSpace(text[from])) ++from;
    while (to > from && isSpace(text[to - 1])) --to;
    if (to > from) sentences.push_back(text.substr(from, to - from));
    start = i + 1;
  }
  return sentences;
}

bool hasNonAscii(const std::u32string& s) {
  for (char32_t c : s)
    if (c >= 0x80) return true;
  return false;
}

std::string asUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) appendUtf8(out, c);
  return out;
}

constexpr StandardPage kRussianPages[] = {StandardPage::koi8r, StandardPage::windows1251,
                                          StandardPage::ibm866, StandardPage::iso88595,
                                          StandardPage::macCyrillic};

const std::u32string& corpusText() {
  static const std::u32string text =
      fromUtf8(readFile(std::string(GLIFON_TEST_DATA_DIR) + "/corpus_text.utf8"));
  return text;
}

// The corpus's text cut into lines and into sentences: in each of the five 8-bit pages (and in
// the program's own five tables) none is taken as UTF-8; in UTF-8 every one with a non-ASCII
// character is.
TEST(Utf8CensusTest, TheCorpusCutIntoLinesAndSentences) {
  const std::u32string& text = corpusText();
  ASSERT_GT(text.size(), 100000u) << "the fixture corpus_text.utf8 is missing";
  const std::vector<std::u32string> lines = linesOf(text);
  const std::vector<std::u32string> sentences = sentencesOf(text);
  EXPECT_GT(lines.size(), 5000u);
  EXPECT_GT(sentences.size(), 2000u);
  for (const auto* pieces : {&lines, &sentences}) {
    const char* what = pieces == &lines ? "line" : "sentence";
    std::size_t nonAscii = 0;
    for (const std::u32string& piece : *pieces) {
      if (!hasNonAscii(piece)) continue;
      ++nonAscii;
      const std::string utf8 = asUtf8(piece);
      EXPECT_TRUE(census(utf8)) << "UTF-8 " << what << " not taken: " << utf8;
      for (StandardPage page : kRussianPages) {
        EXPECT_FALSE(census(inPage(page, piece)))
            << iconvName(page) << " " << what << " taken as UTF-8: " << utf8;
      }
      for (int own = 0; own < kCodePageCount; ++own) {
        EXPECT_FALSE(census(inOwnPage(own, piece)))
            << codePageName(own) << " " << what << " taken as UTF-8: " << utf8;
      }
    }
    EXPECT_GT(nonAscii, 1000u) << what;
  }
  EXPECT_TRUE(census(asUtf8(text)));
  for (StandardPage page : kRussianPages) EXPECT_FALSE(census(inPage(page, text)));
  for (int own = 0; own < kCodePageCount; ++own) EXPECT_FALSE(census(inOwnPage(own, text)));
}

struct CensusCase {
  const char* what;
  std::string bytes;
  bool utf8;
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

TEST(Utf8CensusTest, TheRuleCaseByCase) {
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  const std::string e = "\xC3\xA9";                                                 // é
  const CensusCase cases[] = {
      {"empty", "", false},
      {"ASCII only", "plain text\n", false},
      {"one Cyrillic letter", "\xD0\xB6", true},
      {"a Cyrillic word", cyrillic, true},
      {"signs only: « — »", "\xC2\xAB\xE2\x80\x94\xC2\xBB", true},
      {"№ and €", "\xE2\x84\x96 5, 10 \xE2\x82\xAC", true},
      {"the byte-order mark alone", "\xEF\xBB\xBF", true},
      {"the mark before 8-bit text", "\xEF\xBB\xBF\xF0\xF0\xE8", true},
      {"the mark later is no mark", "a\xEF\xBB\xBF", false},
      {"a start of the mark", "\xEF\xBB", false},
      {"(b): four accented Latin letters", repeat("caf" + e + " ", 4), true},
      {"(b) needs four: three", repeat("caf" + e + " ", 3), false},
      {"(a): 9 Cyrillic of 10", repeat("\xD0\xB6", 9) + "\xE4\xB8\xAD", true},
      {"(a): 8 Cyrillic of 9", repeat("\xD0\xB6", 8) + "\xE4\xB8\xAD", false},
      {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87", false},
      {"Greek, U+0530 and beyond", repeat("\xCE\xB1", 5) + "\xD4\xB0", false},
      {"U+052F is still Cyrillic", "\xD4\xAF", true},
      {"an emoji", "\xF0\x9F\x98\x80", false},
      {"Cyrillic with one invalid byte", cyrillic + "\xFF", false},
      // The end of the input may cut the last character short: a piece of a UTF-8 file.
      {"Cyrillic cut at the end", cyrillic + "\xD0", true},
      {"Cyrillic cut at the end inside three bytes", cyrillic + "\xE2\x80", true},
      {"a cut sequence and nothing else", "ab\xD0", false},
      {"a cut sequence after Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xD0", false},
      {"Cyrillic cut in the middle", cyrillic + "\xD0 " + cyrillic, false},
      {"Cyrillic with an overlong form", cyrillic + "\xC0\xAF", false},
      {"Cyrillic with a surrogate", cyrillic + "\xED\xA0\x80", false},
      // 8-bit words that happen to be valid UTF-8.
      {"cp866 рак", "\xE0\xA0\xAA", false},
      {"cp866 рад", "\xE0\xA0\xA4", false},
      {"cp866 сад", "\xE1\xA0\xA4", false},
      {"cp866 тип", "\xE2\xA8\xAF", false},
      {"cp866 рак и сад", "\xE0\xA0\xAA \xA8 \xE1\xA0\xA4", false},
      {"cp866 рак рад сад тип", "\xE0\xA0\xAA \xE0\xA0\xA4 \xE1\xA0\xA4 \xE2\xA8\xAF", false},
      {"koi8 ее", "\xC5\xC5", false},
      {"koi8 её", "\xC5\xA3", false},
      {"koi8 её её её", "\xC5\xA3 \xC5\xA3 \xC5\xA3", false},
      // The accepted slip: four koi8 "её" and nothing else decode to four ţ, rule (b).
      {"koi8 её её её её", "\xC5\xA3 \xC5\xA3 \xC5\xA3 \xC5\xA3", true},
      {"koi8 её её её её and a word", "\xC5\xA3 \xC5\xA3 \xC5\xA3 \xC5\xA3 \xD3\xCC\xCF\xD7\xCF",
       false},
      {"cp1251 Привет", "\xCF\xF0\xE8\xE2\xE5\xF2", false},
      {"koi8 Привет", "\xF0\xD2\xC9\xD7\xC5\xD4", false},
  };
  for (const CensusCase& c : cases) {
    EXPECT_EQ(census(c.bytes), c.utf8) << c.what;
    EXPECT_EQ(censusByteByByte(c.bytes), c.utf8) << c.what << ", byte by byte";
  }
}

TEST(Utf8CensusTest, CountsAndTheMomentTheAnswerIsKnown) {
  Utf8Census c;
  c.feed(
      "\xD0\x9F"
      "ab\xC3\xA9\xE4\xB8\xAD\xE2\x80\x94");
  EXPECT_FALSE(c.decided());
  EXPECT_EQ(c.counts().nonAscii, 4u);
  EXPECT_EQ(c.counts().cyrillicOrSigns, 2u);   // П and —
  EXPECT_EQ(c.counts().nearLatinOrSigns, 3u);  // П, é and —
  c.feed("\xFF");
  EXPECT_TRUE(c.decided());
  c.feed("\xD0\x9F\xD0\x9F");  // no longer looked at
  EXPECT_EQ(c.counts().nonAscii, 4u);
  EXPECT_FALSE(c.finish());

  Utf8Census marked;
  marked.feed("\xEF");
  EXPECT_FALSE(marked.decided());
  marked.feed("\xBB");
  marked.feed("\xBF\xFF\xFF");
  EXPECT_TRUE(marked.decided());
  EXPECT_TRUE(marked.counts().byteOrderMark);
  EXPECT_TRUE(marked.finish());

  // A long 8-bit text is decided at its first letters.
  Utf8Census eightBit;
  const std::string text = repeat("\xCF\xF0\xE8\xE2\xE5\xF2 ", 100000);
  eightBit.feed(text);
  EXPECT_TRUE(eightBit.decided());
  EXPECT_EQ(eightBit.counts().nonAscii, 0u);
}

// Long Russian texts (the census's vector runs) with now and then another character or an
// invalid sequence, fed whole, in blocks around a vector step and a byte at a time: the counts
// of the text decoded plainly, and the same answer.
TEST(Utf8CensusTest, RunningTextCountsAsDecodedPlainly) {
  std::mt19937 random(1804);
  const std::vector<std::string> odd = {
      "\n",   "—",        "«",    "é",        "中", "Ґ", "Ѣ", "\xF0\x9F\x98\x80",
      "\xD0", "\xD1\xC0", "\x80", "\xC3\xA9", "Ա",  "א"};
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 4, 'x');
    const int words = static_cast<int>(random() % 120);
    for (int w = 0; w < words; ++w) {
      const int length = static_cast<int>(random() % 10);
      for (int k = 0; k < length; ++k) appendUtf8(text, 0x400 + random() % 0x80);
      if (random() % 30 == 0) text += odd[random() % odd.size()];
      text.push_back(' ');
    }
    // The plain counts: the decoder writes U+FFFD for each invalid subpart, and the pieces
    // hold no U+FFFD of their own.
    Utf8Counts expected;
    for (char32_t c : decodeUtf8(text)) {
      if (c == kReplacementCharacter) expected.valid = false;
      if (c < 0x80) continue;
      ++expected.nonAscii;
      expected.cyrillicOrSigns += isCyrillicOrSign(c) ? 1 : 0;
      expected.nearLatinOrSigns += isNearLatinOrSign(c) ? 1 : 0;
    }
    std::vector<std::size_t> sizes = {text.size() + 1, 1, 33 + random() % 40, 64 + random() % 300};
    for (std::size_t size : sizes) {
      Utf8Census c;
      for (std::size_t at = 0; at < text.size(); at += size)
        c.feed(std::string_view(text).substr(at, size));
      const bool answer = c.finish();
      ASSERT_EQ(c.counts().valid, expected.valid) << round << " " << size;
      ASSERT_EQ(answer, takenAsUtf8(expected)) << round << " " << size;
      if (!expected.valid) continue;
      ASSERT_EQ(c.counts().nonAscii, expected.nonAscii) << round << " " << size;
      ASSERT_EQ(c.counts().cyrillicOrSigns, expected.cyrillicOrSigns) << round << " " << size;
      ASSERT_EQ(c.counts().nearLatinOrSigns, expected.nearLatinOrSigns) << round << " " << size;
    }
  }
}

// The sign blocks and the edges of the ranges, against the rule written out plainly.
TEST(Utf8CensusTest, CharacterClasses) {
  for (char32_t c = 0; c < 0x30000; ++c) {
    const bool sign = (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 ||
                      (c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20CF) ||
                      (c >= 0x2100 && c <= 0x214F);
    ASSERT_EQ(isCyrillicOrSign(c), (c >= 0x400 && c <= 0x52F) || sign) << c;
    ASSERT_EQ(isNearLatinOrSign(c), (c >= 0x80 && c <= 0x52F) || sign) << c;
  }
}

// With GLIFON_CORPUS_DIR naming a bench corpus (ru-koi8.txt ... ru-utf8.txt), its files cut
// into lines and into sentences, as they are, not through the fixture; skipped without it.
TEST(Utf8CensusTest, TheWholeBenchCorpusWhenGiven) {
  const char* dir = std::getenv("GLIFON_CORPUS_DIR");
  if (dir == nullptr) GTEST_SKIP() << "GLIFON_CORPUS_DIR is not set";
  const struct {
    const char* file;
    bool utf8;
  } files[] = {{"ru-koi8.txt", false}, {"ru-cp1251.txt", false}, {"ru-cp866.txt", false},
               {"ru-iso.txt", false},  {"ru-mac.txt", false},    {"ru-utf8.txt", true}};
  for (const auto& f : files) {
    const std::string text = readFile(std::string(dir) + "/" + f.file);
    ASSERT_FALSE(text.empty()) << f.file;
    std::size_t lines = 0, sentences = 0, wrong = 0;
    for (bool bySentence : {false, true}) {
      std::size_t start = 0;
      for (std::size_t i = 0; i <= text.size(); ++i) {
        bool end = i == text.size() || (!bySentence && text[i] == '\n');
        if (bySentence && i + 1 < text.size() &&
            (text[i] == '.' || text[i] == '!' || text[i] == '?') &&
            (text[i + 1] == ' ' || text[i + 1] == '\n'))
          end = true;
        if (!end) continue;
        const std::string_view piece(text.data() + start, i - start);
        start = i + 1;
        bool nonAscii = false;
        for (char ch : piece) nonAscii |= static_cast<unsigned char>(ch) >= 0x80;
        if (!nonAscii) continue;
        ++(bySentence ? sentences : lines);
        if (census(piece) != f.utf8 && ++wrong <= 5)
          ADD_FAILURE() << f.file << (bySentence ? " sentence " : " line ") << piece;
      }
    }
    EXPECT_EQ(wrong, 0u) << f.file;
    std::printf("%s: %zu lines and %zu sentences with non-ASCII, %zu wrong\n", f.file, lines,
                sentences, wrong);
  }
}

}  // namespace
}  // namespace glifon
