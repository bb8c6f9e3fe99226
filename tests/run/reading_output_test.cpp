// The second detector's run: which readings -n keeps, which -a writes, the report line, and
// the whole text written through a text source as the reading gives it, in each output page.

#include "run/reading_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "detect/detector.h"
#include "detect/model_detector.h"
#include "detect/model_seam.h"
#include "io/byte_channel.h"
#include "io/memory_sink.h"
#include "io/utf8.h"
#include "io/spool_file.h"
#include "run/detection_run.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

Reading named(ReadingKind kind, const std::string& name) {
  Reading reading;
  reading.kind = kind;
  reading.name = name;
  return reading;
}

TEST(ReadingOutput, ThreePagesOnlyKeepsKoi8Cp1251Cp866AndUtf8) {
  struct Case {
    Reading reading;
    bool kept;
  };
  Reading mojibake = named(ReadingKind::kUtf8Mojibake, "utf-8 read as koi8-r");
  mojibake.layers = {StandardPage::koi8r};
  Reading latin = named(ReadingKind::kUtf8Mojibake, "utf-8 read as latin-1");
  latin.layers = {StandardPage::windows1252};
  Reading mac = named(ReadingKind::kUtf8Mojibake, "maccyrillic read as latin-1");
  mac.original = StandardPage::macCyrillic;
  mac.layers = {StandardPage::windows1252};
  Reading dkw = named(ReadingKind::kCatalogue, "koi8->cp866");
  dkw.decodeName = "kdwd";
  Reading withIso = named(ReadingKind::kCatalogue, "iso8859-5->cp866");
  withIso.decodeName = "id";
  const std::vector<Case> cases = {
      {named(ReadingKind::kAscii, "ascii"), true},
      {named(ReadingKind::kUtf8, "utf-8"), true},
      {named(ReadingKind::kPage, "koi8-r"), true},
      {named(ReadingKind::kPage, "windows-1251"), true},
      {named(ReadingKind::kPage, "ibm866"), true},
      {named(ReadingKind::kPage, "iso-8859-5"), false},
      {named(ReadingKind::kPage, "maccyrillic"), false},
      {named(ReadingKind::kPageChain, "koi8-r read as windows-1251"), true},
      {named(ReadingKind::kPageChain, "koi8-r read as windows-1251 saved as ibm866"), true},
      {named(ReadingKind::kPageChain, "koi8-r read as maccyrillic saved as ibm866"), false},
      {named(ReadingKind::kPageChain, "koi8-r read as windows-1251 saved as iso-8859-5"), false},
      {mojibake, true},
      {latin, false},
      {mac, false},
      {dkw, true},
      {withIso, false},
  };
  for (const Case& c : cases) EXPECT_EQ(usesThreePagesOnly(c.reading), c.kept) << c.reading.name;
}

ModelRanking rankingOf(const std::vector<std::pair<std::string, double>>& readings) {
  ModelRanking ranking;
  for (const auto& r : readings) {
    Reading reading = named(ReadingKind::kPage, r.first);
    reading.confidence = r.second;
    ranking.readings.push_back(reading);
  }
  return ranking;
}

std::vector<std::string> namesOf(const std::vector<const Reading*>& chosen) {
  std::vector<std::string> names;
  for (const Reading* r : chosen) names.push_back(r->name);
  return names;
}

TEST(ReadingOutput, AllReadingsAreThoseWithinReachOfTheBest) {
  const ModelRanking ranking = rankingOf({{"windows-1251", 0.40}, {"maccyrillic", 0.36},
                                          {"koi8-r", 0.351}, {"ibm866", 0.349}, {"iso-8859-5", 0.1}});
  ModelRunSettings settings;
  EXPECT_EQ(namesOf(chooseReadings(ranking, settings)), std::vector<std::string>{"windows-1251"});
  settings.allReadings = true;
  EXPECT_EQ(namesOf(chooseReadings(ranking, settings)),
            (std::vector<std::string>{"windows-1251", "maccyrillic", "koi8-r"}));
  settings.threePages = true;
  EXPECT_EQ(namesOf(chooseReadings(ranking, settings)),
            (std::vector<std::string>{"windows-1251", "koi8-r"}));
  // At most five.
  const ModelRanking even = rankingOf({{"koi8-r", 0.15}, {"windows-1251", 0.15}, {"ibm866", 0.15},
                                       {"koi8-r read as windows-1251", 0.15},
                                       {"windows-1251 read as koi8-r", 0.15},
                                       {"ibm866 read as koi8-r", 0.15}});
  EXPECT_EQ(chooseReadings(even, settings).size(), 5u);
  // Nothing left by -n: the best of all.
  const ModelRanking mac = rankingOf({{"maccyrillic", 0.9}});
  EXPECT_EQ(namesOf(chooseReadings(mac, settings)), std::vector<std::string>{"maccyrillic"});
}

TEST(ReadingOutput, ReportLines) {
  EXPECT_EQ(modelReportLine(named(ReadingKind::kPage, "windows-1251"), CodePage::utf8, false),
            "input windows-1251, output utf-8\n");
  EXPECT_EQ(modelReportLine(named(ReadingKind::kUtf8Mojibake, "utf-8 read as latin-1 read as windows-1251"),
                            CodePage::cp866, true),
            "input utf-8 read as latin-1 read as windows-1251, output cp866 (low confidence)\n");
  Decode decode;
  ASSERT_TRUE(parseDecodeName("kdwd", &decode));
  const Reading catalogue = decodeReading(decode);
  EXPECT_EQ(modelReportLine(catalogue, CodePage::koi8, false),
            formatReportLine(decode, CodePage::koi8));
}

// A text in a spool with the counts of its upper-half bytes, as the first pass leaves them.
struct SpooledText {
  explicit SpooledText(const std::string& text) {
    spool.create();
    resetHistogram(histogram);
    for (char c : text) {
      const unsigned char b = static_cast<unsigned char>(c);
      spool.put(b);
      if (b >= 0x80) countByte(histogram, b);
    }
    spool.finishWriting();
  }
  SpoolFile spool;
  Histogram histogram;
};

// What write puts into an output channel over memory of the given size.
template <class Write>
std::string intoMemory(std::size_t size, Write write) {
  std::vector<unsigned char> memory(size);
  OutputChannel output;
  output.openText(memory.data(), memory.size());
  write(output);
  const std::size_t length = static_cast<std::size_t>(output.textLength());
  output.finish();
  return std::string(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(length));
}

// The whole text through a spooled text source and the reading into the page, in memory.
std::string written(const Reading& reading, const std::string& text, CodePage page,
                    ReplacementCounter* replaced) {
  SpooledText spooled(text);
  SpoolCopy source(spooled.spool);
  return intoMemory(8 * text.size() + 64, [&](OutputChannel& output) {
    writeReading(reading, spooled.histogram, page, source, output, replaced);
  });
}

TEST(ReadingOutput, TheWholeTextInEachOutputPage) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "Длинный текст, строка " + std::to_string(i) + ".\n";
  // As UTF-8 read as Windows-1251: a reading of one layer.
  std::string input;
  for (unsigned char c : text) {
    char32_t ch = unicodeOf(StandardPage::windows1251, c);
    std::string piece;
    appendUtf8(piece, ch);
    input += piece;
  }
  const ModelRanking ranking = rankReadings(input);
  ASSERT_EQ(ranking.best().name, "utf-8 read as windows-1251");
  ReplacementCounter replaced;
  EXPECT_TRUE(written(ranking.best(), input, CodePage::utf8, &replaced) == text);
  // In cp866: the same characters, the program's own table's bytes.
  const std::string cp866 = written(ranking.best(), input, CodePage::cp866, &replaced);
  std::string expected;
  for (char32_t c : decodeUtf8(text)) expected += static_cast<char>(byteOf(StandardPage::ibm866, c));
  EXPECT_TRUE(cp866 == expected);
  EXPECT_EQ(replaced.lackingCount(), 0u);
  // An 8-bit reading through the byte table and through the characters give the same text.
  std::string cp1251;
  for (char32_t c : decodeUtf8(text)) cp1251 += static_cast<char>(byteOf(StandardPage::windows1251, c));
  Reading page = named(ReadingKind::kPage, "windows-1251");
  for (int k = 0; k < 128; ++k)
    page.upperHalf[static_cast<std::size_t>(k)] =
        unicodeOf(StandardPage::windows1251, static_cast<unsigned char>(0x80 + k));
  EXPECT_TRUE(written(page, cp1251, CodePage::cp866, nullptr) == expected);
  EXPECT_TRUE(written(page, cp1251, CodePage::utf8, nullptr) == text);
  // A sign the page lacks: through the characters, and counted.
  const std::string withSign = cp1251 + "\x85";
  const std::string out = written(page, withSign, CodePage::cp866, &replaced);
  EXPECT_EQ(out, expected + "...");
  EXPECT_EQ(replaced.lackingCount(), 1u);
}

struct CollectedMessages final : Messages {
  void write(const std::string& text) override { lines += text; }
  std::string lines;
};

// A run in memory whose first pass showed the detector the given sample of the text.
struct ModelRun {
  std::string out;
  std::string report;
};

ModelRun runWithSample(const std::string& text, const std::string& sample,
                       const ModelRunSettings& settings) {
  SpooledText spooled(text);
  SpoolCopy source(spooled.spool);
  CollectedMessages messages;
  const std::string out = intoMemory(8 * text.size() + 1024, [&](OutputChannel& output) {
    runModelDetection(settings, TextEvidence{spooled.histogram, sample}, source, output, messages);
  });
  return {out, messages.lines};
}

// Where the sample the first pass kept (the start of the text) is ASCII but the text is not,
// the text is read once more and ranked from shortly before its first upper-half byte: the
// same readings as where the sample had shown the letters, under -n, -a and --explain too.
TEST(ReadingOutput, ASampleOfOnlyAsciiIsTakenAgainWhereTheLettersStart) {
  std::string ascii;
  while (ascii.size() < 70000) ascii += "Plain English text before the letters start.\n";
  std::string utf8;
  for (int i = 0; i < 200; ++i) utf8 += "Длинный текст, строка " + std::to_string(i) + ".\n";
  std::string iso;
  for (char32_t c : decodeUtf8(utf8)) iso += static_cast<char>(byteOf(StandardPage::iso88595, c));
  for (const std::string* letters : {&iso, &utf8}) {
    for (int options = 0; options < 4; ++options) {
      ModelRunSettings settings;
      settings.outputPage = CodePage::utf8;
      settings.threePages = (options & 1) != 0;
      settings.allReadings = (options & 2) != 0;
      settings.explain = options == 3;
      SCOPED_TRACE(std::string(letters == &iso ? "iso-8859-5" : "utf-8") + ", options " +
                   std::to_string(options));
      const std::string shown = ascii.substr(ascii.size() - kModelSeamLead) + *letters;
      const ModelRun seen = runWithSample(ascii + *letters, shown.substr(0, 65536), settings);
      const ModelRun again = runWithSample(ascii + *letters, ascii.substr(0, 65536), settings);
      EXPECT_EQ(again.report, seen.report);
      EXPECT_TRUE(again.out == seen.out) << again.out.substr(0, 200);
    }
  }
  // The letters read right.
  ModelRunSettings settings;
  settings.outputPage = CodePage::utf8;
  const ModelRun run = runWithSample(ascii + iso, ascii.substr(0, 65536), settings);
  EXPECT_EQ(run.report, "input iso-8859-5, output utf-8\n");
  EXPECT_TRUE(run.out == ascii + utf8);
}

}  // namespace
}  // namespace glifon
