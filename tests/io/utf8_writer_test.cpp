#include "io/utf8_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "io/utf8.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

std::array<char32_t, 256> codePointsOf(StandardPage page) {
  std::array<char32_t, 256> cps{};
  for (int b = 0; b < 256; ++b) cps[b] = unicodeOf(page, static_cast<unsigned char>(b));
  return cps;
}

// A table whose low half is not ASCII, with characters beyond the BMP and surrogates (both
// written as U+FFFD) among them.
std::array<char32_t, 256> oddCodePoints() {
  std::array<char32_t, 256> cps{};
  for (int b = 0; b < 256; ++b) cps[b] = static_cast<char32_t>(0x400 + (b * 37) % 0x300);
  cps['A'] = U'z';
  cps[0] = 0;
  cps[1] = 0x7F;
  cps[2] = 0x80;
  cps[3] = 0x7FF;
  cps[4] = 0x800;
  cps[5] = 0xFFFF;
  cps[6] = 0x1F600;
  cps[7] = 0xD800;
  return cps;
}

// The plain reference: each byte's code point encoded on its own.
std::string reference(const std::array<char32_t, 256>& cps, const std::string& text) {
  std::string out;
  for (unsigned char b : text) {
    char32_t c = cps[b];
    if (c > 0xFFFF) c = kReplacementCharacter;
    appendUtf8(out, c);
  }
  return out;
}

std::string written(const Utf8ByteTable& table, const std::string& text, bool plain) {
  // Exactly the room promised, so that a store past it is caught by the sanitizer build.
  std::vector<unsigned char> out(utf8WriteRoom(text.size()));
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  unsigned char* end = plain ? writeUtf8Plain(table, from, text.size(), out.data())
                             : writeUtf8(table, from, text.size(), out.data());
  return std::string(reinterpret_cast<const char*>(out.data()),
                     static_cast<std::size_t>(end - out.data()));
}

TEST(Utf8WriterTest, EveryByteOfEveryPage) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (StandardPage page : {StandardPage::koi8r, StandardPage::windows1251, StandardPage::ibm866,
                            StandardPage::iso88595, StandardPage::macCyrillic, StandardPage::latin1,
                            StandardPage::windows1252}) {
    const std::array<char32_t, 256> cps = codePointsOf(page);
    const Utf8ByteTable table(cps);
    EXPECT_TRUE(table.lowHalfIsAscii());
    EXPECT_EQ(written(table, all, false), reference(cps, all)) << iconvName(page);
    EXPECT_EQ(written(table, all, true), reference(cps, all)) << iconvName(page);
    // The decoder reads back every character.
    const std::u32string back = decodeUtf8(written(table, all, false));
    ASSERT_EQ(back.size(), 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(back[b], cps[b]) << iconvName(page) << " " << b;
  }
  const std::array<char32_t, 256> odd = oddCodePoints();
  const Utf8ByteTable table(odd);
  EXPECT_FALSE(table.lowHalfIsAscii());
  EXPECT_EQ(written(table, all, false), reference(odd, all));
  EXPECT_EQ(table.length(6), 3u);  // U+1F600 is written as U+FFFD
  EXPECT_EQ(written(table, "\x07", false), "\xEF\xBF\xBD");
}

TEST(Utf8WriterTest, MatchesThePlainReferenceOnRandomBlocks) {
  std::mt19937 random(6);
  const std::array<char32_t, 256> pages[] = {codePointsOf(StandardPage::koi8r),
                                             codePointsOf(StandardPage::latin1), oddCodePoints()};
  for (const auto& cps : pages) {
    const Utf8ByteTable table(cps);
    for (int round = 0; round < 2000; ++round) {
      std::string text;
      const int pieces = static_cast<int>(random() % 12);
      for (int p = 0; p < pieces; ++p) {
        const int length = static_cast<int>(random() % 20);
        const bool ascii = random() % 2 == 0;
        for (int k = 0; k < length; ++k)
          text.push_back(static_cast<char>(ascii ? random() % 0x80 : random() % 256));
      }
      const std::string expected = reference(cps, text);
      ASSERT_EQ(written(table, text, false), expected) << round;
      ASSERT_EQ(written(table, text, true), expected) << round;
    }
  }
}

// Long texts of words (the vector loop's steps of 32 bytes: all ASCII, ASCII and two-byte
// forms, or a step with a three-byte form or an upper-half byte written as ASCII among them)
// at every offset of the text and the output.
TEST(Utf8WriterTest, RunningTextMatchesThePlainReference) {
  std::mt19937 random(18);
  std::array<char32_t, 256> withAsciiUpper = codePointsOf(StandardPage::koi8r);
  withAsciiUpper[0xC1] = U'a';  // an upper-half byte whose form is one byte
  const std::array<char32_t, 256> pages[] = {codePointsOf(StandardPage::koi8r),
                                             codePointsOf(StandardPage::windows1251),
                                             codePointsOf(StandardPage::ibm866), withAsciiUpper};
  for (const auto& cps : pages) {
    const Utf8ByteTable table(cps);
    for (int round = 0; round < 400; ++round) {
      std::string text(random() % 8, 'x');  // a different offset each round
      const int words = static_cast<int>(random() % 80);
      for (int w = 0; w < words; ++w) {
        const int length = static_cast<int>(random() % 12);
        const int kind = static_cast<int>(random() % 20);
        for (int k = 0; k < length; ++k) {
          if (kind == 0) {
            text.push_back(static_cast<char>(random() % 256));  // any byte, box drawing too
          } else if (kind < 4) {
            text.push_back(static_cast<char>('a' + random() % 26));
          } else {
            text.push_back(static_cast<char>(0xC0 + random() % 64));  // letters
          }
        }
        text.push_back(random() % 10 == 0 ? '\n' : ' ');
      }
      const std::string expected = reference(cps, text);
      ASSERT_EQ(written(table, text, false), expected) << round;
      ASSERT_EQ(written(table, text, true), expected) << round;
    }
  }
}

// Steps of letters from C0..FF (koi8's and windows-1251's letters, looked up among 64
// entries) and the same steps with one byte from 80..BF put in at each place (looked up among
// all 128: koi8's Ё, windows-1251's Ё and its signs, box drawing, letters of other pages).
TEST(Utf8WriterTest, StepsOfLettersWithOneByteBelowThemMatchThePlainReference) {
  std::string letters;
  for (int k = 0; k < 96; ++k) letters.push_back(static_cast<char>(0xC0 + (k * 7) % 64));
  std::array<char32_t, 256> withForeignLetter = codePointsOf(StandardPage::koi8r);
  withForeignLetter[0xE1] = U'\u00E9';  // a letter of the C0..FF range outside U+0400..U+047F
  const std::array<char32_t, 256> pages[] = {
      codePointsOf(StandardPage::koi8r), codePointsOf(StandardPage::windows1251),
      codePointsOf(StandardPage::ibm866), codePointsOf(StandardPage::iso88595), withForeignLetter};
  for (const auto& cps : pages) {
    const Utf8ByteTable table(cps);
    ASSERT_EQ(written(table, letters, false), reference(cps, letters));
    for (int below = 0x80; below < 0xC0; ++below) {
      for (std::size_t at = 0; at < 40; ++at) {
        std::string text = letters;
        text[at] = static_cast<char>(below);
        ASSERT_EQ(written(table, text, false), reference(cps, text)) << below << " " << at;
      }
    }
  }
}

// Pages whose letters fill C0..FF as two halves 0x20 apart (the writer's 64-byte step), in
// either direction, and pages or tables that are not so.
TEST(Utf8WriterTest, LettersInTwoHalvesOfC0ToFFAreFoundInThePagesThatHaveThem) {
  EXPECT_EQ(Utf8ByteTable(codePointsOf(StandardPage::koi8r)).letterQuarterRise(), -1);
  EXPECT_EQ(Utf8ByteTable(codePointsOf(StandardPage::windows1251)).letterQuarterRise(), 1);
  for (StandardPage page : {StandardPage::ibm866, StandardPage::iso88595, StandardPage::macCyrillic,
                            StandardPage::latin1}) {
    EXPECT_EQ(Utf8ByteTable(codePointsOf(page)).letterQuarterRise(), 0) << iconvName(page);
  }
  std::array<char32_t, 256> oneMoved = codePointsOf(StandardPage::koi8r);
  oneMoved[0xE5] = U'\u0470';  // still a letter of the block, but not 0x20 from C5's
  EXPECT_EQ(Utf8ByteTable(oneMoved).letterQuarterRise(), 0);
  std::array<char32_t, 256> outside = codePointsOf(StandardPage::windows1251);
  outside[0xC0] = U'\u00C0';
  EXPECT_EQ(Utf8ByteTable(outside).letterQuarterRise(), 0);
}

// Every pair of 32-byte steps of each kind (ASCII; letters of C0..FF; both; letters with a
// byte of 80..BF; a byte with a three-byte form; letters with Ё, ё and NUL among them), at four
// offsets and with every tail up to 70 bytes, through pages with their letters in two halves
// (koi8, windows-1251, made-up ones in both directions whose offsets reach from U+0400 to
// U+047F, ones with only ё or neither in 80..BF) and one without.
TEST(Utf8WriterTest, StepsOfSixtyFourBytesMatchThePlainReference) {
  std::mt19937 random(64);
  std::vector<std::array<char32_t, 256>> pages = {codePointsOf(StandardPage::koi8r),
                                                  codePointsOf(StandardPage::windows1251)};
  for (int rise : {1, -1}) {
    for (int round = 0; round < 3; ++round) {
      std::array<char32_t, 256> cps = codePointsOf(StandardPage::koi8r);
      for (int i = 0; i < 32; ++i) {
        const char32_t lesser = 0x400 + static_cast<char32_t>(random() % 0x60);
        cps[0xC0 + i] = rise > 0 ? lesser : lesser + 0x20;
        cps[0xE0 + i] = rise > 0 ? lesser + 0x20 : lesser;
      }
      ASSERT_EQ(Utf8ByteTable(cps).letterQuarterRise(), rise);
      pages.push_back(cps);
    }
  }
  std::array<char32_t, 256> onlySmallYo = codePointsOf(StandardPage::windows1251);
  onlySmallYo[0xA8] = U'\u2116';
  pages.push_back(onlySmallYo);
  std::array<char32_t, 256> noYo = codePointsOf(StandardPage::koi8r);
  noYo[0xA3] = U'\u2500';
  noYo[0xB3] = U'\u00B3';
  pages.push_back(noYo);
  EXPECT_EQ(Utf8ByteTable(noYo).yoBytes()[0], 0);
  EXPECT_EQ(Utf8ByteTable(noYo).yoBytes()[1], 0);
  std::array<char32_t, 256> notInHalves = codePointsOf(StandardPage::koi8r);
  notInHalves[0xC5] = U'\u00E9';
  pages.push_back(notInHalves);

  auto piece = [&](int kind) {
    std::string text;
    for (int k = 0; k < 32; ++k) {
      const bool letter = kind == 1 || (kind >= 2 && random() % 3 != 0);
      text.push_back(static_cast<char>(letter ? 0xC0 + random() % 64 : random() % 0x80));
    }
    if (kind == 3) text[random() % 32] = static_cast<char>(0x80 + random() % 64);
    if (kind == 4) text[random() % 32] = static_cast<char>(0x80);  // U+2500 in koi8
    if (kind == 5) {
      // Ё and ё of koi8 and of windows-1251, and NUL
      static const char kYos[] = {'\xA3', '\xB3', '\xA8', '\xB8', '\0'};
      for (int k = static_cast<int>(random() % 4); k >= 0; --k)
        text[random() % 32] = kYos[random() % 5];
    }
    return text;
  };
  for (const auto& cps : pages) {
    const Utf8ByteTable table(cps);
    for (int a = 0; a < 6; ++a) {
      for (int b = 0; b < 6; ++b) {
        for (int round = 0; round < 6; ++round) {
          const std::string lead(static_cast<std::size_t>(round % 4), 'x');
          const std::string steps = lead + piece(a) + piece(b) + piece(b) + piece(a);
          for (std::size_t tail = 0; tail <= 70; tail += round + 1) {
            const std::string text =
                steps + piece(2).substr(0, tail % 32) + piece(1).substr(0, tail / 32 * 16);
            ASSERT_EQ(written(table, text, false), reference(cps, text))
                << a << " " << b << " " << round << " " << tail;
          }
        }
      }
    }
  }
}
}  // namespace
}  // namespace glifon
