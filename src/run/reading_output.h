#ifndef GLIFON_RUN_READING_OUTPUT_H_
#define GLIFON_RUN_READING_OUTPUT_H_

// Writing the whole text as a reading of the second detector gives it, in the output page,
// and the run of that detector: its report lines, --explain, -a and -n.
//
// The text streams (detect/reading_stream.h): the output pass hands it over a block at a
// time, so the memory a run needs does not grow with the input. Where every upper-half byte
// the text holds has one byte in an 8-bit output page, the reading is one byte table and the
// text goes through it as a decode's does.

#include <cstddef>
#include <string>
#include <vector>

#include "base/messages.h"
#include "detect/decode.h"
#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/model_detector.h"
#include "io/byte_channel.h"
#include "run/text_source.h"
#include "tables/page_names.h"
#include "transform/sign_fallback.h"

namespace glifon {

// -a with the second detector: the readings whose confidence is within this of the best.
constexpr double kModelAllReadingsSpread = 0.05;
constexpr std::size_t kModelAllReadingsLimit = 5;
// --explain: the readings shown, and the characters of the first line each gives.
constexpr std::size_t kExplainReadings = 5;
constexpr std::size_t kExplainLineLength = 60;

struct ModelRunSettings {
  CodePage outputPage = CodePage::cp866;
  bool allReadings = false;  // -a
  bool threePages = false;   // -n: only cp866, koi8, cp1251 (and UTF-8)
  bool explain = false;
};

// Writes the whole text as the reading gives it, in the output page. What the page lacks is
// written as its nearest signs or '?', counted in replaced (which may be null).
void writeReading(const Reading& reading, const Histogram& histogram, CodePage outputPage,
                  TextSource& source, OutputChannel& output, ReplacementCounter* replaced);

// A decode of the catalogue as a reading (its map into cp866, read as IBM866).
Reading decodeReading(const Decode& decode);

// "input NAME, output PAGE", " (low confidence)" when it is, and the line end.
std::string modelReportLine(const Reading& reading, CodePage outputPage, bool lowConfidence);

// Whether a reading goes through no page but IBM866, KOI8-R, Windows-1251 (or the program's
// cp866, koi8 and cp1251) and UTF-8.
bool usesThreePagesOnly(const Reading& reading);

// The readings to write, best first: the best, or with allReadings those within
// kModelAllReadingsSpread of its confidence (at most kModelAllReadingsLimit); with
// threePages only among those usesThreePagesOnly keeps.
std::vector<const Reading*> chooseReadings(const ModelRanking& ranking,
                                           const ModelRunSettings& settings);

// The reading a run writes of a text ranked whole (not through the first pass's sample): the
// best, or with threePages the best of those usesThreePagesOnly keeps.
Reading bestReadingOf(std::string_view text, bool threePages);

// --explain's lines for the ranking: see the top of reading_output.cpp.
std::string explainRanking(const ModelRanking& ranking, const ModelRunSettings& settings,
                           std::string_view sample);

// Ranks the text's readings with the second detector and writes the chosen ones.
void runModelDetection(const ModelRunSettings& settings, const TextEvidence& text,
                       TextSource& source, OutputChannel& output, Messages& messages);

}  // namespace glifon

#endif  // GLIFON_RUN_READING_OUTPUT_H_
