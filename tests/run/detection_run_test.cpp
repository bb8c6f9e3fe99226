#include "run/detection_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "detect/recode.h"
#include "detect/russian_text.h"
#include "base/collected_messages.h"

namespace glifon {
namespace {

const std::string kSeparator = "------------------------\n";

TEST(ReportLine, EveryFormOfTheLine) {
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
      {"s", 0, "input special koi8r->cp866, output cp866\n"},
      {"s", 2, "input special koi8r->cp866, output cp1251\n"},
  };
  for (const auto& c : cases) {
    Decode decode;
    ASSERT_TRUE(parseDecodeName(c.name, &decode)) << c.name;
    EXPECT_EQ(formatReportLine(decode, static_cast<CodePage>(c.outputCode)), c.line) << c.name;
  }
}

// Which decodes are read through a standard table for UTF-8 output: the one-pair decodes of
// koi8, cp1251, iso8859-5 and cp866 into cp866 (and cp866->iso8859-5, the same map), whose own
// tables differ from the standard ones only in signs; every other decode's cp866 result is
// read as IBM866.
TEST(StandardReading, OfEachDecode) {
  const struct {
    const char* name;
    int page;  // StandardPage, or -1 for none
  } cases[] = {
      {"kd", static_cast<int>(StandardPage::koi8r)},
      {"wd", static_cast<int>(StandardPage::windows1251)},
      {"id", static_cast<int>(StandardPage::iso88595)},
      {"di", static_cast<int>(StandardPage::iso88595)},
      {"dd", static_cast<int>(StandardPage::ibm866)},
      {"md", -1},
      {"dk", -1},
      {"dw", -1},
      {"kw", -1},
      {"kwwd", -1},
      {"kdwdid", -1},
      {"s", -1},
  };
  for (const auto& c : cases) {
    Decode decode;
    ASSERT_TRUE(parseDecodeName(c.name, &decode)) << c.name;
    const std::optional<StandardPage> page = standardReadingOf(decode);
    EXPECT_EQ(page ? static_cast<int>(*page) : -1, c.page) << c.name;
  }
}

TEST(ReportLine, PagesReadAsAWholeAndEveryOutputPage) {
  EXPECT_EQ(formatReportLine(CodePage::utf8, CodePage::cp866), "input utf-8, output cp866\n");
  EXPECT_EQ(formatReportLine(CodePage::windows1251, CodePage::utf8),
            "input windows-1251, output utf-8\n");
  Decode decode;
  ASSERT_TRUE(parseDecodeName("kd", &decode));
  EXPECT_EQ(formatReportLine(decode, CodePage::utf8), "input koi8->cp866, output utf-8\n");
  EXPECT_EQ(formatReportLine(decode, CodePage::macCyrillic),
            "input koi8->cp866, output maccyrillic\n");
}

// Own pages in and out need no stage: their byte tables are the whole conversion.
TEST(OutputStageChoice, OnlyWhereUtf8OrAStandardPageTakesPart) {
  DetectionSettings settings;
  EXPECT_FALSE(needsOutputStage(settings));
  settings.inputPage = CodePage::koi8;
  settings.outputPage = CodePage::mac;
  EXPECT_FALSE(needsOutputStage(settings));
  settings.outputPage = CodePage::utf8;
  EXPECT_TRUE(needsOutputStage(settings));
  settings.outputPage = CodePage::koi8r;
  EXPECT_TRUE(needsOutputStage(settings));
  settings.outputPage = CodePage::cp866;
  settings.inputPage = CodePage::windows1251;
  EXPECT_TRUE(needsOutputStage(settings));
  settings.inputPage.reset();
  settings.inputIsUtf8 = true;
  EXPECT_TRUE(needsOutputStage(settings));
}

// One detection run over a text already in the spool, its output collected in memory.
class DetectionRun : public ::testing::Test {
 protected:
  std::string run(const DetectionSettings& options, const std::string& text) {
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
    std::vector<unsigned char> memory(200 * (text.size() + 200));
    OutputChannel output;
    output.openText(memory.data(), memory.size());
    messages_ = CollectedMessages();
    const TextEvidence evidence{histogram, {}};
    SpoolCopy copy(spool);
    runDetection(options, evidence, letterFrequencyDetector(), copy, output, messages_);
    output.finish();
    return std::string(memory.begin(), memory.begin() + static_cast<long>(output.textLength()));
  }

  // The report lines that the last run showed on standard error.
  CollectedMessages messages_;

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
  DetectionSettings options;
  options.detect.triedCount = 3;
  options.allDecodes = true;
  const std::string output = run(options, recode::encodeFor(note_, "kd"));
  EXPECT_EQ(output, block("input koi8->cp866, output cp866\n", note_) +
                        block("input koi8->cp1251, cp1251->cp866, output cp866\n", note_));
  EXPECT_FALSE(options.inputPage.has_value());
}

TEST_F(DetectionRun, AllDecodesWritesEveryDecodeOfTheTopRatingInRankingOrder) {
  DetectionSettings options;
  options.allDecodes = true;
  options.outputPage = static_cast<CodePage>(1);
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
  DetectionSettings options;
  options.allDecodes = true;
  const std::string output = run(options, recode::encodeFor(letter_, "wdkdwd"));
  const std::vector<Block> blocks = splitBlocks(output);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].line, "input cp1251->cp866, koi8->cp866, cp1251->cp866, output cp866\n");
  EXPECT_EQ(blocks[0].text, letter_);
}

TEST_F(DetectionRun, TextWithoutUpperHalfBytesIsTakenAsCp866) {
  for (const std::string& text : {std::string("Plain ASCII line\nand another"), std::string()}) {
    DetectionSettings options;
    options.allDecodes = true;
    options.outputPage = static_cast<CodePage>(2);
    EXPECT_EQ(run(options, text), block("input cp866->cp866, output cp1251\n", text));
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
    DetectionSettings options;
    options.allDecodes = true;
    options.inputPage = static_cast<CodePage>(c.inputCode);
    options.detect.triedCount = c.triedCount;
    EXPECT_EQ(run(options, recode::encodeFor(letter_, c.encode)), block(c.line, letter_));
  }
  // Whatever the text holds, also none of the upper half.
  DetectionSettings options;
  options.allDecodes = true;
  options.inputPage = CodePage::koi8;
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
    DetectionSettings options;
    options.outputPage = static_cast<CodePage>(c.outputCode);
    const std::string output = run(options, recode::encodeFor(letter_, c.encode));
    EXPECT_EQ(messages_.text(), c.line);
    EXPECT_EQ(output, recode::encodeFor(letter_, c.expected));
  }
}

}  // namespace
}  // namespace glifon
