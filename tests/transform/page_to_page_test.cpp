/*
 * Checks the converter that rewrites text from one 8-bit page into another, comparing the bytes,
 * the number of replacements and the place of the first one. The same text goes through convert,
 * convertPlain and a slow reference that passes each character through Unicode, and all have to
 * agree. Fixed cases pin exact output and warnings, a sweep covers the 256 byte values for each
 * pair of pages, and random texts cut into random blocks test what is carried from one block to
 * the next.
 */
#include "transform/page_to_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tables/page_names.h"
#include "transform/conversion_reference.h"

namespace glifon {
namespace {

// latin1 and windows1252 occur only as sources; targetPages() does not list them. The random test
// picks from this array with % 7, so the two have to change together.
constexpr StandardPage kSourcePages[] = {StandardPage::koi8r,       StandardPage::windows1251,
                                         StandardPage::ibm866,      StandardPage::iso88595,
                                         StandardPage::macCyrillic, StandardPage::latin1,
                                         StandardPage::windows1252};

// Makes bytes readable in failure messages. The buffer fits two digits, a space and the closing
// zero; the unsigned loop variable keeps high bytes from being widened to negative numbers.
std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// The text converted in blocks of the given sizes (cycled), each into exactly the room
// promised, by the fast loop or the plain one.
reference::Written convert(StandardPage from, CodePage to, const std::string& text,
                           const std::vector<std::size_t>& sizes, bool plain = false) {
  // One converter serves the whole text, because its counter has to carry the counts, line and
  // column across blocks.
  PageToPage converter(from, reference::encoderOf(to));
  std::string bytes;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0, k = 0;
  while (at < text.size()) {
    // With sizes 3 and 5, ten bytes are cut into 3, 5 and 2. The list must not be empty, and a
    // size of 0 would not move forward.
    const std::size_t size = std::min(sizes[k++ % sizes.size()], text.size() - at);
    // The buffer is new for each block and exactly as large as promised, so nothing hides a write
    // beyond it. Output can outgrow input: the single byte of … becomes three dots.
    std::vector<unsigned char> out(conversionRoom(size));
    const unsigned char* end = plain ? converter.convertPlain(data + at, size, out.data())
                                     : converter.convert(data + at, size, out.data());
    bytes.append(reinterpret_cast<const char*>(out.data()),
                 static_cast<std::size_t>(end - out.data()));
    at += size;
  }
  return reference::writtenOf(bytes, converter.counter());
}

// The plain reference: each byte read through the source table, then written as a character.
reference::Written referenceConvert(StandardPage from, CodePage to, const std::string& text) {
  std::vector<std::uint32_t> chars;
  for (unsigned char b : text) chars.push_back(unicodeOf(from, b));
  // A byte-order mark is a character only UTF-8 text starts with: no 8-bit page has one, so
  // the reference's dropping of a first U+FEFF never applies here.
  return reference::write(chars, to);
}

struct Case {
  StandardPage from;
  CodePage to;
  std::string input;
  std::string expected;
  // Empty when nothing is replaced.
  const char* warning;
};

TEST(PageToPageTest, WindowsTextAsTheOwnPages) {
  // "ёлка «ёж» — … №1 €" in Windows-1251.
  const std::string text =
      "\xB8\xEB\xEA\xE0 \xAB\xB8\xE6\xBB \x97 \x85 \xB9"
      "1 \x88";
  // In the first row four letters and a space come before «, hence column 6. The five replacements
  // are «, », —, … and €, while № has its own byte 0xFC. In the row with 0x98 and 0xAD both bytes
  // count as replaced, though the second, the soft hyphen, leaves nothing in the output. Literals
  // are split where a hex escape would otherwise swallow the digit or letter after it.
  const Case cases[] = {
      {StandardPage::windows1251, CodePage::cp866, text,
       "\xF1\xAB\xAA\xA0 \"\xF1\xA6\" - ... \xFC"
       "1 EUR",
       "5 characters not in cp866 replaced; the first at line 1, column 6\n"},
      {StandardPage::windows1251, CodePage::ibm866, text,
       "\xF1\xAB\xAA\xA0 \"\xF1\xA6\" - ... \xFC"
       "1 EUR",
       "5 characters not in ibm866 replaced; the first at line 1, column 6\n"},
      {StandardPage::windows1251, CodePage::koi8r, "a\nb\xB8\xB9", "a\nb\xA3N",
       "1 character not in koi8-r replaced, at line 2, column 3\n"},
      {StandardPage::windows1251, CodePage::windows1251, text, text, ""},
      {StandardPage::koi8r, CodePage::windows1251, "\xC1\xC2\xD7\xA3\xB3\x80",
       "\xE0\xE1\xE2\xB8\xA8?", "1 character not in windows-1251 replaced, at line 1, column 6\n"},
      {StandardPage::windows1251, CodePage::cp866,
       "\x98\xAD"
       "x",
       "?x", "2 characters not in cp866 replaced; the first at line 1, column 1\n"},
      {StandardPage::windows1251, CodePage::cp866, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(iconvName(c.from)) + " to " + reportName(c.to) + " " + hex(c.input));
    PageToPage converter(c.from, reference::encoderOf(c.to));
    std::vector<unsigned char> out(conversionRoom(c.input.size()));
    const unsigned char* end = converter.convert(
        reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size(), out.data());
    EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(out.data()),
                              static_cast<std::size_t>(end - out.data()))),
              hex(c.expected));
    EXPECT_EQ(replacementWarning(converter.counter(), reportName(c.to)), c.warning);
    // Ties the reference to the handwritten result. A block size one above the text's length is
    // cut back to the whole text.
    EXPECT_TRUE(referenceConvert(c.from, c.to, c.input) ==
                convert(c.from, c.to, c.input, {c.input.size() + 1}));
  }
}

TEST(PageToPageTest, EveryByteOfEverySourceToEveryTarget) {
  std::string all;
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (StandardPage from : kSourcePages) {
    for (CodePage to : reference::targetPages()) {
      const reference::Written expected = referenceConvert(from, to, all);
      ASSERT_TRUE(convert(from, to, all, {all.size()}) == expected)
          << iconvName(from) << " to " << reportName(to);
      ASSERT_TRUE(convert(from, to, all, {all.size()}, true) == expected)
          << iconvName(from) << " to " << reportName(to);
    }
  }
}

// Random texts, mostly ASCII runs and letters, in random blocks: the fast loop, the plain
// one and the reference write and count the same.
TEST(PageToPageTest, MatchesThePlainReferenceInRandomBlocks) {
  // The fixed seed makes a failing round repeatable. Values come from the generator by remainder,
  // not from a distribution, whose results may differ between libraries.
  std::mt19937 random(2251);
  for (int round = 0; round < 600; ++round) {
    std::string text;
    // Zero pieces are possible, so empty text is tried too.
    const int pieces = static_cast<int>(random() % 12);
    for (int p = 0; p < pieces; ++p) {
      const int length = static_cast<int>(random() % 24);
      const int kind = static_cast<int>(random() % 4);
      for (int k = 0; k < length; ++k) {
        // The kinds are any ASCII, bytes from 0xC0 up, runs of "a" with a line feed at every fifth
        // place to move the line and column, and any byte at all.
        if (kind == 0)
          text.push_back(static_cast<char>(random() % 0x80));
        else if (kind == 1)
          text.push_back(static_cast<char>(0xC0 + random() % 0x40));
        else if (kind == 2)
          text.push_back(k % 5 == 0 ? '\n' : 'a');
        else
          text.push_back(static_cast<char>(random() % 256));
      }
    }
    std::vector<std::size_t> sizes;
    // Sizes run from 1 to 20; adding 1 keeps out the zero that could stall convert().
    for (int k = 0; k < 4; ++k) sizes.push_back(1 + random() % 20);
    const StandardPage from = kSourcePages[random() % 7];
    for (CodePage to : reference::targetPages()) {
      // The reference sees the text uncut, so one expected result serves both loops whatever the
      // block sizes.
      const reference::Written expected = referenceConvert(from, to, text);
      ASSERT_TRUE(convert(from, to, text, sizes) == expected)
          << iconvName(from) << " to " << reportName(to) << " " << hex(text);
      ASSERT_TRUE(convert(from, to, text, sizes, true) == expected)
          << iconvName(from) << " to " << reportName(to) << " " << hex(text);
    }
  }
}

}  // namespace
}  // namespace glifon
