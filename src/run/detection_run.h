#ifndef GLIFON_RUN_DETECTION_RUN_H_
#define GLIFON_RUN_DETECTION_RUN_H_

#include <memory>
#include <optional>
#include <vector>

#include "base/messages.h"
#include "detect/decode.h"
#include "detect/detector.h"
#include "detect/histogram.h"
#include "io/byte_channel.h"
#include "run/text_source.h"
#include "tables/page_names.h"
#include "transform/output_stage.h"

namespace glifon {

// Frames every report line in the output when all top-rated decodes are written.
constexpr char kSeparatorLine[] = "------------------------\n";

struct DetectionSettings {
  std::optional<CodePage> inputPage;  // none: detected; else an own page, standard page, UTF-8
  bool inputIsUtf8 = false;           // the first pass took the text as UTF-8
  CodePage outputPage = CodePage::cp866;
  bool allDecodes = false;
  DetectSettings detect;
};

// How one text is read: a decode into cp866, or a page read as a whole (UTF-8, or a standard
// page named for the input).
struct TextReading {
  bool isDecode = true;
  Decode decode;                     // isDecode
  CodePage page = CodePage::cp866;   // !isDecode: a standard page or UTF-8
};

// The readings to write, in order: UTF-8 when it was named or taken; a named standard page;
// else the decodes (chooseDecodes).
std::vector<TextReading> chooseTextReadings(const DetectionSettings& settings, const TextEvidence& text,
                                    const Detector& detector);

// Whether writing the readings in the output page needs an output stage (transform/
// output_stage.h): for UTF-8 or a standard page on either side. Own pages in and out are
// written through their byte tables alone, byte for byte as they always were.
bool needsOutputStage(const DetectionSettings& settings);

// The standard page whose table a decode's input is read through for UTF-8 output or output
// in a standard page: the page of a one-pair decode koi8, cp1251, iso8859-5 or cp866 to
// cp866 (and cp866->iso8859-5, the same map), whose own table differs from the standard
// one only in signs; nothing for the others, whose cp866 result is read as IBM866.
std::optional<StandardPage> standardReadingOf(const Decode& decode);

// One output pass of a reading: the byte table the text goes through, and the conversion the
// output stage applies after it (null: the table's bytes are the output).
struct TextPass {
  ByteTable table;
  std::unique_ptr<TextConversion> conversion;
};
TextPass passFor(const TextReading& reading, CodePage output);

// The decodes to write, in order: the named input page's; cp866's for a text with no
// upper-half byte; else the detector's best, and with allDecodes every decode of the best
// rating (they stand together at the front of its ranking).
std::vector<Decode> chooseDecodes(const DetectionSettings& settings, const TextEvidence& text,
                                  const Detector& detector);

// Writes the report line to messages, or, with allDecodes, framed by separator lines into the
// output.
void writeReportLine(const Decode& decode, const DetectionSettings& settings,
                     OutputChannel& output, Messages& messages);

// Chooses the readings and writes, for each, its report line, the converted text and, when
// characters were replaced, the warning line after it. The output channel's sink is stage
// when needsOutputStage(settings), else stage may be null.
void runDetection(const DetectionSettings& settings, const TextEvidence& text,
                  const Detector& detector, TextSource& source, OutputChannel& output,
                  Messages& messages, OutputStage* stage = nullptr);

}  // namespace glifon

#endif  // GLIFON_RUN_DETECTION_RUN_H_
