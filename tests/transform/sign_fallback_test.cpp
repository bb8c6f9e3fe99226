/*
 * Checks two things: what is written in place of a character that a page lacks, and the warning
 * line that counts such replacements. The fallbacks are tested against a table of expected
 * results, then in a sweep that compares writeFallback with a slow search over the same
 * fallbackChoices lists, and last by comparing the pages of CodeTables with IBM866. The counter is
 * fed passes and replacements in text order, because the position it reports is the one reached
 * when the first replacement comes.
 */
#include "transform/sign_fallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/utf8.h"
#include "tables/code_tables.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

// The bytes written for c, read back through the page, as UTF-8.
std::string fallbackText(StandardPage page, char32_t c) {
  unsigned char out[kMaxFallbackBytes];
  const std::size_t size = writeFallback(page, c, out);
  EXPECT_LE(size, kMaxFallbackBytes);
  std::string text;
  // Reading each byte back through the page lets a case name the expected character, wherever that
  // page places it. A fallback of no bytes gives an empty string.
  for (std::size_t k = 0; k < size; ++k) appendUtf8(text, unicodeOf(page, out[k]));
  return text;
}

struct FallbackCase {
  StandardPage page;
  char32_t c;
  const char* expected;  // UTF-8
};

TEST(SignFallbackTest, NearestSignsTheIssueNames) {
  // Spaces and zero-width characters are given by number, since as literals they could not be told
  // apart. An empty expected string means the character is dropped, with no '?' in its place.
  const FallbackCase cases[] = {
      {StandardPage::ibm866, U'«', "\""},
      {StandardPage::ibm866, U'»', "\""},
      {StandardPage::ibm866, U'“', "\""},
      {StandardPage::ibm866, U'”', "\""},
      {StandardPage::koi8r, U'„', "\""},
      {StandardPage::ibm866, U'—', "-"},
      {StandardPage::ibm866, U'–', "-"},
      {StandardPage::koi8r, U'‒', "-"},
      {StandardPage::iso88595, U'−', "-"},
      {StandardPage::ibm866, U'…', "..."},
      {StandardPage::koi8r, U'‘', "'"},
      {StandardPage::ibm866, U'’', "'"},
      {StandardPage::iso88595, 0x2007, " "},
      {StandardPage::ibm866, 0x202F, " "},
      {StandardPage::ibm866, 0x2009, " "},
      {StandardPage::koi8r, U'№', "N"},
      {StandardPage::ibm866, U'€', "EUR"},
      {StandardPage::ibm866, U'©', "(c)"},
      {StandardPage::ibm866, U'®', "(R)"},

      {StandardPage::ibm866, U'™', "TM"},
      {StandardPage::ibm866, U'×', "x"},
      {StandardPage::ibm866, U'÷', "/"},
      {StandardPage::ibm866, U'±', "+-"},
      {StandardPage::ibm866, 0x00AD, ""},
      {StandardPage::ibm866, 0x200B, ""},
      {StandardPage::ibm866, 0xFEFF, ""},
      // The first choice the page has: · in KOI8-R and IBM866, * in ISO-8859-5 (which lacks ∙ too).
      {StandardPage::koi8r, U'•', "·"},
      {StandardPage::ibm866, U'•', "·"},
      {StandardPage::iso88595, U'•', "*"},
      {StandardPage::iso88595, U'·', "."},

      // Latin letters and Ukrainian and Belarusian letters.
      {StandardPage::ibm866, U'é', "e"},
      {StandardPage::koi8r, U'Ä', "A"},
      {StandardPage::ibm866, U'ß', "ss"},
      {StandardPage::ibm866, U'Æ', "AE"},
      {StandardPage::ibm866, U'Ø', "O"},
      {StandardPage::ibm866, U'Þ', "Th"},
      {StandardPage::ibm866, U'ÿ', "y"},
      {StandardPage::koi8r, U'і', "i"},
      {StandardPage::koi8r, U'Ї', "I"},
      {StandardPage::koi8r, U'є', "е"},
      {StandardPage::ibm866, U'ґ', "г"},
      {StandardPage::iso88595, U'Ґ', "Г"},
      {StandardPage::koi8r, U'ў', "у"},

      // Nothing near: '?'.
      {StandardPage::ibm866, U'中', "?"},
      {StandardPage::ibm866, 0x1F600, "?"},
      {StandardPage::ibm866, U'α', "?"},
      {StandardPage::koi8r, U'§', "?"},
      {StandardPage::ibm866, kReplacementCharacter, "?"},
  };
  for (const FallbackCase& c : cases) {
    // byteOf answers -1 for a character the page lacks. A row whose page has the character is a
    // mistake in the table and ends the test, while a wrong fallback below is reported and the
    // next row still runs.
    ASSERT_EQ(byteOf(c.page, c.c), -1) << iconvName(c.page) << " has U+" << std::hex
                                       << static_cast<unsigned>(c.c) << "; not a case";
    EXPECT_EQ(fallbackText(c.page, c.c), c.expected)
        << iconvName(c.page) << " U+" << std::hex << static_cast<unsigned>(c.c);
  }
}

// The plain reference: the choices tried in order, each character looked up by a linear
// search of the page's table.
std::string referenceFallback(StandardPage page, char32_t c) {
  // The list ends with a null pointer and each choice in it ends with a zero character. A
  // character with no list at all gives a null pointer here.
  const char32_t* const* choices = fallbackChoices(c);
  for (; choices != nullptr && *choices != nullptr; ++choices) {
    std::string text;
    bool whole = true;
    // An empty choice skips this loop with whole still true, so it is taken at once and gives an
    // empty string rather than '?'.
    for (const char32_t* p = *choices; *p != 0; ++p) {
      bool found = false;
      for (int b = 0; b < 256; ++b) found |= unicodeOf(page, static_cast<unsigned char>(b)) == *p;
      // A choice is used whole or not at all: one character missing from the page rejects it, and
      // the text gathered for it is dropped when the next choice starts.
      if (!found) whole = false;
      appendUtf8(text, *p);
    }
    if (whole) return text;
  }
  return "?";
}

constexpr StandardPage kAllPages[] = {StandardPage::koi8r,       StandardPage::windows1251,
                                      StandardPage::ibm866,      StandardPage::iso88595,
                                      StandardPage::macCyrillic, StandardPage::latin1,
                                      StandardPage::windows1252};

TEST(SignFallbackTest, EveryPageAndCharacterAgainstThePlainReference) {
  std::size_t withChoices = 0;
  // Characters the page does have are asked for too, so writeFallback must go by the choices alone
  // and not answer with the character's own byte.
  for (char32_t c = 0x80; c < 0x3000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char32_t* const* choices = fallbackChoices(c);
    if (choices != nullptr) {
      ++withChoices;
      // Every choice is short, and the first is never '?' itself.
      ASSERT_NE(choices[0], nullptr);
      // The length is counted in characters, which is also the size in bytes, as each character of
      // a choice takes one byte in a page.
      for (const char32_t* const* ch = choices; *ch != nullptr; ++ch)
        EXPECT_LE(std::char_traits<char32_t>::length(*ch), kMaxFallbackBytes);
    }
    for (StandardPage page : kAllPages)
      ASSERT_EQ(fallbackText(page, c), referenceFallback(page, c))
          << iconvName(page) << " U+" << std::hex << static_cast<unsigned>(c);
  }
  // If fallbackChoices found nothing, both sides would answer '?' everywhere and the sweep would
  // still pass. This makes sure real choices were compared.
  EXPECT_GT(withChoices, 100u);
  // Values beyond the sweep, up to the last Unicode code point, 0x10FFFF, and the first number
  // past it.
  for (char32_t c : {char32_t{0xFEFF}, char32_t{0x1F600}, char32_t{0x10FFFF}, char32_t{0x110000}})
    for (StandardPage page : kAllPages)
      EXPECT_EQ(fallbackText(page, c), referenceFallback(page, c));
}

// The own pages write IBM866's fallback, each byte at its place in the own table.
TEST(SignFallbackTest, OwnPagesThroughTheirTables) {
  for (const CodeTable& table : CodeTables) {
    for (char32_t c = 0x80; c < 0x2200; ++c) {
      if (byteOf(StandardPage::ibm866, c) >= 0) continue;
      unsigned char viaIbm[kMaxFallbackBytes], own[kMaxFallbackBytes];
      const std::size_t size = writeFallback(StandardPage::ibm866, c, viaIbm);
      // The sizes must agree before the loop below, which reads that many bytes from both buffers.
      ASSERT_EQ(writeFallback(table.toPage, c, own), size);
      for (std::size_t k = 0; k < size; ++k) {
        // Bytes below 0x80 are the same in both pages; the others move. A bullet becomes the
        // middle dot, 0xFA in IBM866, so the own page must hold highMapAt of 0xFA, while the three
        // dots of an ellipsis stay 0x2E.
        const int expected = viaIbm[k] < 0x80 ? viaIbm[k] : highMapAt(table.toPage, viaIbm[k]);
        ASSERT_EQ(own[k], expected) << table.name << " U+" << std::hex << static_cast<unsigned>(c);
      }
    }
  }
}

// What a writer tells the counter, one letter a step: 'a' an ASCII byte, '\n' a line end,
// 'c' another character passed on, 'l' a character the page lacks, 'x' an invalid sequence.
ReplacementCounter replay(const std::string& steps) {
  ReplacementCounter counter;
  for (char s : steps) {
    const unsigned char byte = s == '\n' ? '\n' : 'a';
    switch (s) {
      case 'a':
      case '\n':
        counter.passBytes(&byte, 1);
        break;
      case 'c':
        counter.passCharacter();
        break;
      case 'l':
        counter.lacking();
        break;
      case 'x':
        counter.invalid();
        break;
    }
  }
  return counter;
}

struct CounterCase {
  const char* steps;
  const char* page;
  const char* warning;
};

TEST(SignFallbackTest, TheWarningLine) {
  const CounterCase cases[] = {
      {"", "cp866", ""},
      {"aaa\ncc\n", "cp866", ""},
      {"l", "cp866", "1 character not in cp866 replaced, at line 1, column 1\n"},
      {"a\naaaaaaaaaaaaal", "cp866", "1 character not in cp866 replaced, at line 2, column 14\n"},
      {"a\nccaaccaaaacaal\nll", "cp866",
       "3 characters not in cp866 replaced; the first at line 2, column 14\n"},
      {"\n\n\nacx", "utf-8", "1 invalid UTF-8 sequence replaced, at line 4, column 3\n"},
      {"axaxa", "utf-8", "2 invalid UTF-8 sequences replaced; the first at line 1, column 2\n"},
      {"aaxlll\nl", "koi8",
       "4 characters not in koi8 and 1 invalid UTF-8 sequence replaced; the first at line 1, "
       "column 3\n"},
      {"cclx", "windows-1251",
       "1 character not in windows-1251 and 1 invalid UTF-8 sequence replaced; the first at line "
       "1, column 3\n"},
  };
  for (const CounterCase& c : cases) {
    EXPECT_EQ(replacementWarning(replay(c.steps), c.page), c.warning) << c.steps;
  }
}

// Blocks passed whole count as the same bytes passed one by one.
TEST(SignFallbackTest, BlocksCountAsTheirBytes) {
  const std::vector<std::string> texts = {"", "abc", "\n", "ab\ncd\n\nefg", "\n\nx", "xyz\n"};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      ReplacementCounter whole, byByte;
      whole.passBytes(reinterpret_cast<const unsigned char*>(a.data()), a.size());
      whole.passCharacter();
      whole.passBytes(reinterpret_cast<const unsigned char*>(b.data()), b.size());
      for (char ch : a) byByte.passBytes(reinterpret_cast<const unsigned char*>(&ch), 1);
      byByte.passCharacter();
      for (char ch : b) byByte.passBytes(reinterpret_cast<const unsigned char*>(&ch), 1);
      whole.lacking();
      byByte.lacking();
      EXPECT_EQ(whole.firstLine(), byByte.firstLine()) << a << "|" << b;
      EXPECT_EQ(whole.firstColumn(), byByte.firstColumn()) << a << "|" << b;
    }
  }
  // After the first replacement, passes change nothing.
  ReplacementCounter counter;
  counter.passBytes(reinterpret_cast<const unsigned char*>("ab"), 2);
  counter.invalid();
  EXPECT_FALSE(counter.tracking());
  counter.passBytes(reinterpret_cast<const unsigned char*>("\n\n"), 2);
  // Replacements are still counted once tracking has ended, but the position stays where the
  // invalid sequence was, after the two bytes of "ab".
  counter.lacking();
  EXPECT_EQ(counter.firstLine(), 1u);
  EXPECT_EQ(counter.firstColumn(), 3u);
  EXPECT_EQ(counter.lackingCount(), 1u);
  EXPECT_EQ(counter.invalidCount(), 1u);
}

}  // namespace
}  // namespace glifon
