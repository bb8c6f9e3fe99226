#include "transform/output_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "io/byte_channel.h"
#include "io/memory_sink.h"
#include "transform/conversion_reference.h"

namespace glifon {
namespace {

// Texts that mix ASCII, Cyrillic, signs, characters of three and four bytes, line ends,
// byte-order marks and invalid bytes, so that every cut falls somewhere different.
std::string randomText(std::mt19937& random, std::size_t size) {
  static const char* const kPieces[] = {"a",
                                        "text ",
                                        "\n",
                                        "\xD0\xAF",
                                        "\xD1\x91",
                                        "\xC2\xAB",
                                        "\xE2\x80\x94",
                                        "\xE2\x80\xA6",
                                        "\xE2\x84\x96",
                                        "\xF0\x9F\x98\x80",
                                        "\xEF\xBB\xBF",
                                        "\xC3\xA9",
                                        "\x80",
                                        "\xC0\xAF",
                                        "\xED\xA0\x80",
                                        "\xE2\x80",
                                        "\xF4\x90\x80\x80",
                                        "\xFF",
                                        "\xD1\x97",
                                        "\xE2\x82\xAC"};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kPieces / sizeof kPieces[0] - 1);
  std::string text;
  while (text.size() < size) text += kPieces[pick(random)];
  return text;
}

// Hands the text to the stage in pieces of random sizes up to largest, as the output channel
// would; with largest given, every other piece is of that size.
std::string throughStage(TextConversion& conversion, const std::string& text, std::mt19937& random,
                         std::size_t largest = 9) {
  MemorySink sink;
  OutputStage stage(sink);
  stage.setConversion(&conversion);
  std::uniform_int_distribution<std::size_t> cut(0, largest);
  std::size_t at = 0;
  for (int piece = 0; at < text.size(); ++piece) {
    std::size_t step = largest > 9 && piece % 2 == 0 ? largest : cut(random);
    if (step > text.size() - at) step = text.size() - at;
    stage.write(reinterpret_cast<const unsigned char*>(text.data()) + at, step);
    at += step;
  }
  stage.endText();
  stage.setConversion(nullptr);
  stage.finish();
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

reference::Written written(const std::string& bytes, const TextConversion& conversion) {
  return reference::writtenOf(bytes, *conversion.counter());
}

TEST(OutputStage, Utf8InputInEveryPageMatchesThePlainReference) {
  std::mt19937 random(14);
  for (int round = 0; round < 40; ++round) {
    const std::string text = randomText(random, 200 + static_cast<std::size_t>(round) * 37);
    const std::vector<std::uint32_t> characters = reference::decode(text);
    for (const CodePage page : reference::targetPages()) {
      SCOPED_TRACE(std::string(reportName(page)) + ", round " + std::to_string(round));
      const auto conversion = utf8Reading(reference::encoderOf(page));
      const std::string out = throughStage(*conversion, text, random);
      EXPECT_TRUE(written(out, *conversion) == reference::write(characters, page));
    }
    SCOPED_TRACE("utf-8, round " + std::to_string(round));
    const auto checking = utf8Checking();
    const std::string out = throughStage(*checking, text, random);
    EXPECT_TRUE(written(out, *checking) == reference::write(characters, CodePage::utf8));
  }
}

// Every byte value, then random 8-bit text.
std::string eightBitText(std::mt19937& random) {
  std::string text;
  for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int k = 0; k < 3000; ++k) text += static_cast<char>(byte(random));
  return text;
}

TEST(OutputStage, EightBitTextAsUtf8AndInOtherPagesMatchesThePlainReference) {
  std::mt19937 random(1251);
  const StandardPage pages[] = {StandardPage::koi8r, StandardPage::windows1251,
                                StandardPage::ibm866, StandardPage::iso88595,
                                StandardPage::macCyrillic};
  for (const StandardPage from : pages) {
    const std::string text = eightBitText(random);
    std::vector<std::uint32_t> characters;
    std::string utf8Expected;
    for (char b : text) {
      const char32_t c = unicodeOf(from, static_cast<unsigned char>(b));
      characters.push_back(c);
      appendUtf8(utf8Expected, c);
    }
    SCOPED_TRACE(iconvName(from));
    const auto writing = utf8Writing(from);
    EXPECT_TRUE(throughStage(*writing, text, random) == utf8Expected);
    EXPECT_EQ(writing->counter(), nullptr);
    for (const CodePage page : reference::targetPages()) {
      SCOPED_TRACE(reportName(page));
      const auto rewriting = pageRewriting(from, reference::encoderOf(page));
      const std::string out = throughStage(*rewriting, text, random);
      EXPECT_TRUE(written(out, *rewriting) == reference::write(characters, page));
    }
  }
}

// Pieces of up to three of the stage's own (64 KiB), which it gathers or writes in parts as
// its buffer allows, in each direction: UTF-8 read (the text shrinks) and 8-bit text written
// as UTF-8 (it grows up to threefold).
TEST(OutputStage, LargePiecesMatchThePlainReference) {
  std::mt19937 random(866);
  const std::string text = randomText(random, 700 * 1024);
  const std::vector<std::uint32_t> characters = reference::decode(text);
  const auto reading = utf8Reading(reference::encoderOf(CodePage::koi8));
  const std::string out = throughStage(*reading, text, random, 3 * 64 * 1024);
  EXPECT_TRUE(written(out, *reading) == reference::write(characters, CodePage::koi8));
  const auto checking = utf8Checking();
  EXPECT_TRUE(written(throughStage(*checking, text, random, 3 * 64 * 1024), *checking) ==
              reference::write(characters, CodePage::utf8));
  std::string eightBit = eightBitText(random);
  while (eightBit.size() < 500 * 1024) eightBit += eightBit;
  std::string expected;
  for (char b : eightBit)
    appendUtf8(expected, unicodeOf(StandardPage::koi8r, static_cast<unsigned char>(b)));
  const auto writing = utf8Writing(StandardPage::koi8r);
  EXPECT_TRUE(throughStage(*writing, eightBit, random, 3 * 64 * 1024) == expected);
}

// Bytes handed around the output channel's buffer reach a converting sink after what was
// buffered before them; without a conversion the channel does not hand them around.
TEST(OutputStage, BytesWrittenAroundTheChannelKeepTheirPlace) {
  MemorySink sink;
  OutputStage stage(sink);
  OutputChannel output;
  output.open(stage);
  const unsigned char around[] = {0xAF, 0xD0, 0xAF, '-'};
  output.writeBytes("-", 1);
  EXPECT_FALSE(output.writeAround(around, sizeof around));
  output.flush();
  const auto checking = utf8Checking();
  stage.setConversion(checking.get());
  // A character cut between the buffer and the bytes around it.
  output.writeBytes("a\xD0", 2);
  EXPECT_TRUE(output.writeAround(around, sizeof around));
  output.writeBytes("b", 1);
  EXPECT_EQ(output.textLength(), 8u);
  output.flush();
  stage.endText();
  stage.setConversion(nullptr);
  output.finish();
  EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()), "-a\xD0\xAF\xD0\xAF-b");
  EXPECT_EQ(checking->counter()->invalidCount(), 0u);
}

TEST(OutputStage, BetweenTextsTheBytesPassAsTheyAre) {
  // A frame, a text through its conversion, a cut sequence finished at the text's end, and
  // the next frame untouched, through the output channel as the run writes them.
  MemorySink sink;
  OutputStage stage(sink);
  OutputChannel output;
  output.open(stage);
  const auto checking = utf8Checking();
  output.writeBytes("--\n\xD0", 4);
  output.flush();
  stage.setConversion(checking.get());
  output.writeBytes("\xD0\xAF\xD0", 3);
  output.flush();
  stage.endText();
  stage.setConversion(nullptr);
  output.writeBytes("\xD0--\n", 4);
  output.finish();
  EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()),
            "--\n\xD0\xD0\xAF\xEF\xBF\xBD\xD0--\n");
  EXPECT_EQ(checking->counter()->invalidCount(), 1u);
}

}  // namespace
}  // namespace glifon
