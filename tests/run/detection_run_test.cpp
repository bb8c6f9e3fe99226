#include "run/detection_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "detect/recode.h"
#include "detect/russian_text.h"

namespace glifon {
namespace {

const std::string kSeparator = "------------------------\n";

TEST(ReportLine, EveryFormOfTheLine) {
  const char special[kDecodeNameSize] = {'s', 0, 0};
  const struct {
    const char* name;
    int outputCode;
    const char* line;
  } cases[] = {
      {"dd", 0, "input cp866->cp866, output cp866\n"},
      {"kd", 0, "input koi8->cp866, output cp866\n"},
      {"kd", 2, "input koi8->cp866, output cp1251\n"},
      {"md", 1, "input mac->cp866, output koi8\n"},
      {"id", 3, "input iso8859-5->cp866, output iso8859-5\n"},
      {"dk", 4, "input cp866->koi8, output mac\n"},
      {"wdkd", 0, "input cp1251->cp866, koi8->cp866, output cp866\n"},
      {"kwwd", 0, "input koi8->cp1251, cp1251->cp866, output cp866\n"},
      {"kdwdid", 0, "input koi8->cp866, cp1251->cp866, iso8859-5->cp866, output cp866\n"},
      {special, 0, "input special koi8r->cp866, output cp866\n"},
      {special, 2, "input special koi8r->cp866, output cp1251\n"},
      {"xd", 0, "input \?\?\?->cp866, output cp866\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatReportLine(c.name, c.outputCode), c.line) << c.name;
  }
}

// One detection run over a text already in the spool, its output collected in memory.
class DetectionRun : public ::testing::Test {
 protected:
  std::string run(Options& options, const std::string& text) {
    SpoolFile spool;
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    spool.adopt(file);
    Histogram histogram;
    resetHistogram(histogram);
    for (char c : text) {
      const unsigned char b = static_cast<unsigned char>(c);
      spool.put(b);
      if (b >= 0x80) countByte(histogram, b);
    }
    spool.finishWriting();
    DecodeCatalogue catalogue = buildDecodeCatalogue(options.triedCount);
    std::vector<unsigned char> memory(200 * (text.size() + 200));
    OutputChannel output;
    output.openText(memory.data(), memory.size());
    runDetection(options, catalogue, histogram, spool, output);
    output.finish();
    return std::string(memory.begin(), memory.begin() + static_cast<long>(output.textLength()));
  }

  static std::string block(const std::string& line, const std::string& text) {
    return kSeparator + line + kSeparator + text;
  }

  // An output made of framed blocks, split into report lines and texts; the texts here hold
  // no separator. A failure where the output is made otherwise.
  struct Block {
    std::string line;
    std::string text;
  };
  static std::vector<Block> splitBlocks(const std::string& output) {
    std::vector<Block> blocks;
    std::size_t at = 0;
    while (at < output.size()) {
      const std::size_t lineStart = at + kSeparator.size();
      const std::size_t lineEnd = output.find('\n', lineStart);
      if (output.compare(at, kSeparator.size(), kSeparator) != 0 || lineEnd == std::string::npos ||
          output.compare(lineEnd + 1, kSeparator.size(), kSeparator) != 0) {
        ADD_FAILURE() << "no framed block at " << at;
        break;
      }
      const std::size_t textStart = lineEnd + 1 + kSeparator.size();
      const std::size_t next = std::min(output.find(kSeparator, textStart), output.size());
      blocks.push_back({output.substr(lineStart, lineEnd + 1 - lineStart),
                        output.substr(textStart, next - textStart)});
      at = next;
    }
    return blocks;
  }

  const std::string letter_ = russian::toCp866(russian::kLetter);
  const std::string note_ = russian::toCp866(russian::kNote);
};

TEST_F(DetectionRun, AllDecodesFramesEachTopDecode) {
  // With three pages only kd and kwwd, whose maps are equal, share the top rating. The note
  // has no final line end, so the next separator follows it on the same line.
  Options options;
  options.triedCount = 3;
  options.allDecodes = true;
  const std::string output = run(options, recode::encodeFor(note_, "kd"));
  EXPECT_EQ(output, block("input koi8->cp866, output cp866\n", note_) +
                        block("input koi8->cp1251, cp1251->cp866, output cp866\n", note_));
  EXPECT_EQ(options.inputCode, kDetectInput);
}

TEST_F(DetectionRun, AllDecodesWritesEveryDecodeOfTheTopRatingInRankingOrder) {
  Options options;
  options.allDecodes = true;
  options.outputCode = 1;
  const std::string output = run(options, recode::encodeFor(letter_, "kdwdid"));
  // kdwi, kdwddi and kdwdid amount to the same conversion, and the shortest is ranked first;
  // other decodes that merely agree on the fifteen top bytes share the rating and are
  // written too, each with the whole text as it converts it.
  const std::string koi8 = recode::encodeFor(letter_, "kd");
  const std::vector<Block> blocks = splitBlocks(output);
  ASSERT_GT(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].line, "input koi8->cp866, cp1251->iso8859-5, output koi8\n");
  EXPECT_EQ(blocks[0].text, koi8);
  int twins = 0;
  for (const Block& b : blocks) {
    if (b.line == "input koi8->cp866, cp1251->cp866, cp866->iso8859-5, output koi8\n" ||
        b.line == "input koi8->cp866, cp1251->cp866, iso8859-5->cp866, output koi8\n") {
      EXPECT_EQ(b.text, koi8) << b.line;
      ++twins;
    }
  }
  EXPECT_EQ(twins, 2);
}

TEST_F(DetectionRun, ThreePairChainIsWrittenThroughItsComposedMap) {
  Options options;
  options.allDecodes = true;
  const std::string output = run(options, recode::encodeFor(letter_, "wdkdwd"));
  const std::vector<Block> blocks = splitBlocks(output);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].line, "input cp1251->cp866, koi8->cp866, cp1251->cp866, output cp866\n");
  EXPECT_EQ(blocks[0].text, letter_);
}

TEST_F(DetectionRun, TextWithoutUpperHalfBytesIsTakenAsCp866) {
  for (const std::string& text : {std::string("Plain ASCII line\nand another"), std::string()}) {
    Options options;
    options.allDecodes = true;
    options.outputCode = 2;
    EXPECT_EQ(run(options, text), block("input cp866->cp866, output cp1251\n", text));
    EXPECT_EQ(options.inputCode, 0);
  }
}

TEST_F(DetectionRun, NamedInputCodePageGivesOneBlock) {
  const struct {
    std::uint8_t inputCode;
    int triedCount;
    const char* encode;
    const char* line;
  } cases[] = {
      {1, 5, "kd", "input koi8->cp866, output cp866\n"},
      {0, 5, "dd", "input cp866->cp866, output cp866\n"},
      // -n leaves iso8859-5 and mac out of detection, not out of a named input page.
      {3, 3, "id", "input iso8859-5->cp866, output cp866\n"},
      {4, 3, "md", "input mac->cp866, output cp866\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Options options;
    options.allDecodes = true;
    options.inputCode = c.inputCode;
    options.triedCount = c.triedCount;
    EXPECT_EQ(run(options, recode::encodeFor(letter_, c.encode)), block(c.line, letter_));
  }
  // Whatever the text holds, also none of the upper half.
  Options options;
  options.allDecodes = true;
  options.inputCode = 1;
  EXPECT_EQ(run(options, "abc\n"), block("input koi8->cp866, output cp866\n", "abc\n"));
}

TEST_F(DetectionRun, WithoutAllDecodesTheReportGoesToStandardError) {
  const struct {
    const char* encode;
    std::uint8_t outputCode;
    const char* expected;  // the decode that makes the output page's text from cp866
    const char* line;
  } cases[] = {
      {"kd", 0, "dd", "input koi8->cp866, output cp866\n"},
      {"wdkd", 0, "dd", "input cp1251->cp866, koi8->cp866, output cp866\n"},
      {"s", 0, "dd", "input special koi8r->cp866, output cp866\n"},
      {"dk", 1, "kd", "input cp866->koi8, output koi8\n"},
      {"md", 2, "wd", "input mac->cp866, output cp1251\n"},
      {"wdkdwd", 4, "md", "input cp1251->cp866, koi8->cp866, cp1251->cp866, output mac\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encode);
    Options options;
    options.outputCode = c.outputCode;
    ::testing::internal::CaptureStderr();
    const std::string output = run(options, recode::encodeFor(letter_, c.encode));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(output, recode::encodeFor(letter_, c.expected));
  }
}

}  // namespace
}  // namespace glifon
