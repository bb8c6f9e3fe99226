// The streaming reading against the whole-text one: for every kind of input the second
// detector undoes, each of its best readings gives, block by block and cut anywhere, the very
// text readingUtf8 gives for the whole input. And the window the seam hands the ranking.

#include "detect/reading_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/model_detector.h"
#include "detect/model_seam.h"
#include "io/utf8.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

const char* const kTexts[] = {
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
    "Вторая строка: «кавычки» — и тире, №5 и 100 €.\n",
    "Если файл не указан, читается стандартный ввод.\r\nКонец.",
    "ё",
};

// The text in the page (every character of kTexts is in the pages used).
std::string inPage(const std::string& utf8, StandardPage page) {
  std::string out;
  for (char32_t c : decodeUtf8(utf8)) {
    const int b = byteOf(page, c);
    out += static_cast<char>(b >= 0 ? b : '?');
  }
  return out;
}

// Bytes read as the page and saved as UTF-8.
std::string readAs(const std::string& bytes, StandardPage page) {
  std::string out;
  for (char c : bytes) appendUtf8(out, unicodeOf(page, static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> inputsOf(const std::string& text) {
  return {
      text,
      inPage(text, StandardPage::windows1251),
      inPage(text, StandardPage::koi8r),
      inPage(text, StandardPage::macCyrillic),
      readAs(text, StandardPage::windows1251),
      readAs(text, StandardPage::windows1252),
      readAs(text, StandardPage::koi8r),
      readAs(text, StandardPage::ibm866),
      readAs(text, StandardPage::iso88595),
      readAs(text, StandardPage::macCyrillic),
      readAs(inPage(text, StandardPage::windows1251), StandardPage::latin1),
      readAs(readAs(text, StandardPage::latin1), StandardPage::windows1251),
      readAs(readAs(text, StandardPage::koi8r), StandardPage::windows1251),
  };
}

std::string streamed(const Reading& reading, const std::string& input, std::size_t block) {
  ReadingStream stream(reading);
  std::string out;
  for (std::size_t at = 0; at < input.size(); at += block) {
    const std::size_t size = std::min(block, input.size() - at);
    stream.convert(reinterpret_cast<const unsigned char*>(input.data()) + at, size, out);
  }
  stream.finish(out);
  return out;
}

TEST(ReadingStream, EveryReadingStreamsAsTheWholeTextReads) {
  std::size_t checked = 0, layered = 0;
  for (const char* text : kTexts) {
    for (const std::string& input : inputsOf(text)) {
      const ModelRanking ranking = rankReadings(input);
      for (std::size_t r = 0; r < ranking.readings.size() && r < 12; ++r) {
        const Reading& reading = ranking.readings[r];
        const std::string whole = readingUtf8(reading, input);
        for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                  std::size_t{64}, input.size() + 1}) {
          EXPECT_EQ(streamed(reading, input, block), whole)
              << reading.name << ", blocks of " << block;
        }
        ++checked;
        if (reading.layers.size() == 2) ++layered;
      }
    }
  }
  // The cases cover the readings of two layers too.
  EXPECT_GT(checked, 200u);
  EXPECT_GT(layered, 5u);
}

TEST(ReadingStream, ByteMapsAreByteMaps) {
  const std::string input = inPage(kTexts[0], StandardPage::windows1251);
  const ModelRanking ranking = rankReadings(input);
  ASSERT_EQ(ranking.best().name, "windows-1251");
  const ReadingStream stream(ranking.best());
  EXPECT_TRUE(stream.isByteMap());
  EXPECT_EQ(stream.characters()[0xE0], U'а');
  EXPECT_EQ(stream.characters()['a'], U'a');
  const ModelRanking utf8 = rankReadings(readAs(kTexts[0], StandardPage::koi8r));
  ASSERT_EQ(utf8.best().name, "utf-8 read as koi8-r");
  EXPECT_FALSE(ReadingStream(utf8.best()).isByteMap());
}

TEST(ReadingStream, WhatALayerCannotUndoIsOneReplacement) {
  // UTF-8 read as Windows-1251: "€" (E2 82 AC) is "вӮ¬" there, and a lone "Ӯ" has no byte.
  Reading reading;
  reading.kind = ReadingKind::kUtf8Mojibake;
  reading.layers = {StandardPage::windows1251};
  const std::string input = "\xD0\x90\xD0\x91\xF0\x9F\x98\x80\xE2\x82";  // "АБ", an emoji, a cut
  const std::string whole = streamed(reading, input, input.size());
  for (std::size_t block : {1, 2, 3}) EXPECT_EQ(streamed(reading, input, block), whole);
  EXPECT_EQ(decodeUtf8(whole).back(), kReplacementCharacter);
}

struct WindowCase {
  std::string sample;
  std::size_t limit;
  std::size_t expectedSize;
};

TEST(ModelSeam, TheSampleEndsWhole) {
  const std::string cyr = "\xD0\x90";  // "А"
  const std::vector<WindowCase> cases = {
      {"abc", 8, 3},                         // shorter than the limit: as it is
      {"abcdefg" + cyr.substr(0, 1), 8, 7},  // full, a sequence cut: left out
      {"abcdef" + cyr, 8, 8},                // full, ends whole
      {"abcde\xE2\x82", 7, 5},               // three-byte sequence cut after two
      {"abcd\xF0\x9F\x98", 7, 4},            // four-byte sequence cut after three
  };
  for (const WindowCase& c : cases) {
    EXPECT_EQ(wholeCharacters(c.sample, c.limit).size(), c.expectedSize) << c.sample;
  }
}

TEST(ModelSeam, TheRankedWindowEndsAfterAnAsciiByte) {
  std::string text;
  while (text.size() < 3 * kModelSampleLimit) text += "Строка текста. ";
  const std::string_view window = rankedWindow(text, kModelSampleLimit);
  ASSERT_FALSE(window.empty());
  EXPECT_LE(window.size(), kModelSampleLimit);
  EXPECT_GT(window.size(), kModelSampleLimit - kModelWindowSlack);
  EXPECT_LT(static_cast<unsigned char>(window.back()), 0x80);
  // A text that fits is read whole.
  EXPECT_EQ(rankedWindow("Коротко", kModelSampleLimit), "Коротко");
  // No ASCII near the end: the window as the ranking cuts it.
  const std::string cyrillic(3 * kModelSampleLimit, '\xE0');
  EXPECT_EQ(rankedWindow(cyrillic, kModelSampleLimit).size(), kModelSampleLimit);
}

}  // namespace
}  // namespace glifon
