#include "transform/utf8_to_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tables/page_names.h"
#include "transform/conversion_reference.h"

namespace glifon {
namespace {

std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// The input fed to a converter in blocks of the given sizes (cycled), each written into a
// buffer of exactly the room promised, so that a store past it is caught by the sanitizer
// build; then finished.
template <class Converter>
reference::Written convertInBlocks(Converter& converter, const std::string& text,
                                   const std::vector<std::size_t>& sizes) {
  std::string bytes;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0, k = 0;
  while (at < text.size()) {
    const std::size_t size = std::min(sizes[k++ % sizes.size()], text.size() - at);
    std::vector<unsigned char> out(conversionRoom(size));
    const unsigned char* end = converter.convert(data + at, size, out.data());
    bytes.append(reinterpret_cast<const char*>(out.data()),
                 static_cast<std::size_t>(end - out.data()));
    at += size;
  }
  std::vector<unsigned char> out(conversionRoom(0));
  const unsigned char* end = converter.finish(out.data());
  bytes.append(reinterpret_cast<const char*>(out.data()),
               static_cast<std::size_t>(end - out.data()));
  return reference::writtenOf(bytes, converter.counter());
}

reference::Written toPage(CodePage page, const std::string& text,
                          const std::vector<std::size_t>& sizes) {
  if (page == CodePage::utf8) {
    Utf8ToUtf8 converter;
    return convertInBlocks(converter, text, sizes);
  }
  Utf8ToPage converter(reference::encoderOf(page));
  return convertInBlocks(converter, text, sizes);
}

std::string warningOf(CodePage page, const std::string& text) {
  if (page == CodePage::utf8) {
    Utf8ToUtf8 converter;
    convertInBlocks(converter, text, {text.size() + 1});
    return replacementWarning(converter.counter(), reportName(page));
  }
  Utf8ToPage converter(reference::encoderOf(page));
  convertInBlocks(converter, text, {text.size() + 1});
  return replacementWarning(converter.counter(), reportName(page));
}

struct Case {
  CodePage page;
  const char* input;  // UTF-8
  std::string expected;
  const char* warning;
};

TEST(Utf8ToPageTest, WritesCharactersSignsAndReplacements) {
  const Case cases[] = {
      // Every character there: Windows-1251 has the signs the own pages lack.
      {CodePage::windows1251, "Ёлка «ель» — №1…",
       "\xA8\xEB\xEA\xE0 \xAB\xE5\xEB\xFC\xBB \x97 \xB9"
       "1\x85",
       ""},
      {CodePage::cp866, "Ёлка «ель» — №1…",
       "\xF0\xAB\xAA\xA0 \"\xA5\xAB\xEC\" - \xFC"
       "1...",
       "4 characters not in cp866 replaced; the first at line 1, column 6\n"},
      {CodePage::ibm866,
       "a\n\xC2\xA0"
       "b",
       "a\n\xFF"
       "b",
       ""},
      {CodePage::koi8r, "x\xE2\x82\xAC", "xEUR",
       "1 character not in koi8-r replaced, at line 1, column 2\n"},
      {CodePage::iso88595, "ё\xF0\x9F\x98\x80", "\xF1?",
       "1 character not in iso-8859-5 replaced, at line 1, column 2\n"},
      // A byte-order mark at the start is dropped, and is no character; later it is one.
      {CodePage::ibm866,
       "\xEF\xBB\xBF"
       "Да",
       "\x84\xA0", ""},
      {CodePage::ibm866, "\xEF\xBB\xBF", "", ""},
      {CodePage::ibm866,
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       "a", "1 character not in ibm866 replaced, at line 1, column 1\n"},
      {CodePage::cp866,
       "a\xEF\xBB\xBF"
       "b",
       "ab", "1 character not in cp866 replaced, at line 1, column 2\n"},
      {CodePage::utf8,
       "\xEF\xBB\xBF"
       "a\xEF\xBB\xBF",
       "a\xEF\xBB\xBF", ""},
      // Invalid sequences: '?' in a page, U+FFFD in UTF-8; a sequence cut at the end too.
      {CodePage::cp866,
       "a\xFF"
       "b\n\xD0",
       "a?b\n?", "2 invalid UTF-8 sequences replaced; the first at line 1, column 2\n"},
      {CodePage::utf8,
       "a\xFF"
       "b\n\xD0",
       "a\xEF\xBF\xBD"
       "b\n\xEF\xBF\xBD",
       "2 invalid UTF-8 sequences replaced; the first at line 1, column 2\n"},
      {CodePage::koi8, "\nжук «\xC0\xAF", "\n\xD6\xD5\xCB \"??",
       "1 character not in koi8 and 2 invalid UTF-8 sequences replaced; the first at line 2, "
       "column 5\n"},
      {CodePage::utf8, "\xE2\x80\x94\xF0\x9F\x98\x80\xE2\x80",
       "\xE2\x80\x94\xF0\x9F\x98\x80\xEF\xBF\xBD",
       "1 invalid UTF-8 sequence replaced, at line 1, column 3\n"},
      // A byte-order mark that is not whole is invalid, and what follows starts anew.
      {CodePage::ibm866,
       "\xEF\xBB"
       "a",
       "?a", "1 invalid UTF-8 sequence replaced, at line 1, column 1\n"},
      // U+FFFD in the input is a character like any other.
      {CodePage::cp866, "\xEF\xBF\xBD", "?",
       "1 character not in cp866 replaced, at line 1, column 1\n"},
      {CodePage::utf8, "\xEF\xBF\xBD", "\xEF\xBF\xBD", ""},
      // Columns count characters, not bytes. The own mac page keeps ж where cp866 has it, unlike
      // Mac Cyrillic.
      {CodePage::mac, "Ж\n\xD0\xB6\xD0\xB6\xC2\xA9", "\x86\n\xA6\xA6(c)",
       "1 character not in mac replaced, at line 2, column 3\n"},
      {CodePage::macCyrillic, "Ж\n\xD0\xB6\xD0\xB6\xC2\xA9", "\x86\n\xE6\xE6\xA9", ""},
      {CodePage::macCyrillic,
       "Ж\n\xD0\xB6\xD0\xB6\xC2\xA9"
       "\xE2\x80\x94",
       "\x86\n\xE6\xE6\xA9\xD1", ""},
      {CodePage::mac, "\xC2\xA9", "(c)", "1 character not in mac replaced, at line 1, column 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(reportName(c.page)) + " " + hex(c.input));
    const std::string input = c.input;
    const reference::Written whole = toPage(c.page, input, {input.size() + 1});
    EXPECT_EQ(hex(whole.bytes), hex(c.expected));
    EXPECT_EQ(warningOf(c.page, input), c.warning);
    // The plain reference agrees with the case, and every cut gives the same.
    EXPECT_TRUE(reference::write(reference::decode(input), c.page) == whole);
    for (std::size_t cut = 0; cut <= input.size(); ++cut)
      EXPECT_TRUE(toPage(c.page, input, {cut == 0 ? input.size() + 1 : cut, input.size()}) == whole)
          << "cut at " << cut;
    EXPECT_TRUE(toPage(c.page, input, {1}) == whole) << "byte by byte";
  }
}

// Random texts of the pieces that matter, fed in random blocks to every target: the converters
// write and count what the plain reference does.
TEST(Utf8ToPageTest, MatchesThePlainReferenceOnRandomTextInRandomBlocks) {
  std::mt19937 random(1409);
  const std::vector<std::string> pieces = {
      "a",
      "Hello, world. ",
      "\n",
      std::string(1, '\0'),
      std::string(19, 'x'),
      "Ёё",
      "Привет, мир! ",
      "жЖщЩъЪ",
      "№",
      "«»",
      "—–…",
      "€©®™",
      "\xC2\xA0",
      "\xC2\xAD",
      "é",
      "ß",
      "Ґґ",
      "є",
      "中",
      "\xF0\x9F\x98\x80",
      "\xEF\xBB\xBF",
      "\xEF\xBF\xBD",
      "\x80",
      "\xBF",
      "\xC0\xAF",
      "\xF5",
      "\xFF",
      "\xD0",
      "\xE2\x80",
      "\xF0\x9F\x98",
      "\xED\xA0\x80",
      "\xE0\xA0\xAA",
      "\r\n",
  };
  std::vector<CodePage> pages = reference::targetPages();
  pages.push_back(CodePage::utf8);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) {
      if (random() % 10 == 0) {
        text.push_back(static_cast<char>(random() % 256));
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    std::vector<std::size_t> sizes;
    for (int k = 0; k < 4; ++k) sizes.push_back(1 + random() % 11);
    const std::vector<std::uint32_t> decoded = reference::decode(text);
    for (CodePage page : pages) {
      const reference::Written expected = reference::write(decoded, page);
      ASSERT_TRUE(toPage(page, text, sizes) == expected) << reportName(page) << " " << hex(text);
      ASSERT_TRUE(toPage(page, text, {text.size() + 1}) == expected)
          << reportName(page) << " " << hex(text);
    }
  }
}

// Long runs of Russian words (the vector runs' steps of 32 bytes, a letter cut at a step's
// end among them) with now and then a piece the runs leave to the rest: a character of
// another block, one a page lacks (Ґ, є, ў in koi8 and the like), an invalid sequence, a
// line end; and lines of ASCII, whose line ends the runs count. Every target page, in blocks of
// sizes around a step and a whole block.
TEST(Utf8ToPageTest, RunningRussianTextMatchesThePlainReference) {
  std::mt19937 random(2018);
  const std::vector<std::string> odd = {
      "\n", "—", "«", "Ґ", "є", "ў", "Ѣ", "é", "中", "\xD0", "\xD1\xC0", "\x80", "\xF0\x9F\x98\x80",
      "\xEF\xBB\xBF",
      // whole steps of ASCII, line ends among them
      "see apropos(1), whatis(1), man(1).\nand\n\n" + std::string(33, ' ') + "\n"};
  std::vector<CodePage> pages = reference::targetPages();
  pages.push_back(CodePage::utf8);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 4, 'x');  // a different offset each round
    const int words = static_cast<int>(random() % 120);
    for (int w = 0; w < words; ++w) {
      const int length = static_cast<int>(random() % 10);
      for (int k = 0; k < length; ++k) appendUtf8(text, 0x410 + random() % 0x40);   // А..я
      if (random() % 40 == 0) appendUtf8(text, random() % 2 == 0 ? 0x401 : 0x451);  // Ё ё
      if (random() % 25 == 0) text += odd[random() % odd.size()];
      text.push_back(random() % 8 == 0 ? '\n' : ' ');
    }
    const std::vector<std::uint32_t> decoded = reference::decode(text);
    const std::vector<std::size_t> sizes = {31 + random() % 40, 64 + random() % 300, 33};
    for (CodePage page : pages) {
      const reference::Written expected = reference::write(decoded, page);
      ASSERT_TRUE(toPage(page, text, sizes) == expected) << reportName(page) << " " << hex(text);
      ASSERT_TRUE(toPage(page, text, {text.size() + 1}) == expected)
          << reportName(page) << " " << hex(text);
    }
  }
}

// Every character of the first planes' blocks the pages care about, one at a time.
TEST(Utf8ToPageTest, EveryCharacterThroughEveryPage) {
  for (CodePage page : reference::targetPages()) {
    const PageEncoder encoder = reference::encoderOf(page);
    for (char32_t c = 0; c < 0x2200; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      ASSERT_EQ(encoder.byteOf(c), reference::byteOf(page, c))
          << reportName(page) << " U+" << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(byteInPage(page, c), reference::byteOf(page, c))
          << reportName(page) << " U+" << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : {char32_t{0x2500}, char32_t{0x25A0}, char32_t{0x221A}, char32_t{0xFFFD},
                       char32_t{0x1F600}, char32_t{0x10FFFF}, char32_t{0x110000}}) {
      ASSERT_EQ(encoder.byteOf(c), reference::byteOf(page, c))
          << reportName(page) << " U+" << std::hex << static_cast<unsigned>(c);
      ASSERT_EQ(byteInPage(page, c), reference::byteOf(page, c))
          << reportName(page) << " U+" << std::hex << static_cast<unsigned>(c);
    }
    std::string text;
    std::vector<std::uint32_t> chars;
    for (char32_t c = 1; c < 0x3000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      appendUtf8(text, c);
      chars.push_back(c);
    }
    ASSERT_TRUE(toPage(page, text, {4096, 3, 1, 700}) == reference::write(chars, page))
        << reportName(page);
  }
}

// Every upper-half character of each own page and each standard page comes back as the byte
// it came from.
TEST(Utf8ToPageTest, EveryByteOfAPageComesBack) {
  for (CodePage page : reference::targetPages()) {
    const StandardPage base = isOwnPage(page) ? StandardPage::ibm866 : *standardPageOf(page);
    std::string text, expected;
    for (int b = 0x80; b < 0x100; ++b) {
      appendUtf8(text, unicodeOf(base, static_cast<unsigned char>(b)));
      expected.push_back(static_cast<char>(
          isOwnPage(page)
              ? highMapAt(CodeTables[static_cast<std::size_t>(ownTableIndex(page))].toPage, b)
              : b));
    }
    const reference::Written w = toPage(page, text, {5});
    EXPECT_EQ(hex(w.bytes), hex(expected)) << reportName(page);
    EXPECT_EQ(w.lacking + w.invalid, 0u) << reportName(page);
  }
}

}  // namespace
}  // namespace glifon
