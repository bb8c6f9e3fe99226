/*
 * Settles how an input text is to be read and writes it out once for each reading. The settings
 * and the evidence gathered from the text give a list of readings; each becomes a pass, made of a
 * byte table and, where UTF-8 or a standard page is involved, a conversion. The source then sends
 * the text through the table into the output channel, and the output stage behind that channel
 * applies the conversion. The stage holds only a bare pointer to a conversion the pass owns, so it
 * is set and cleared within one turn of the loop.
 */
#include "run/detection_run.h"

#include <array>
#include <stdexcept>

#include "run/passes.h"
#include "tables/code_tables.h"
#include "transform/page_encoder.h"
#include "transform/sign_fallback.h"

namespace glifon {

std::vector<Decode> chooseDecodes(const DetectionSettings& settings, const TextEvidence& text,
                                  const Detector& detector) {
  // From chooseTextReadings only an own page gets this far; the other named pages are turned into
  // a reading there.
  if (settings.inputPage) return {pageDecode(*settings.inputPage)};
  // No upper-half byte to tell the code pages apart: the text is taken as cp866.
  if (!hasUpperHalfBytes(text.histogram)) return {pageDecode(CodePage::cp866)};
  const Detection detection = detector.detect(text, settings.detect);
  std::vector<Decode> chosen;
  // The first candidate is taken whatever its rating. With ratings 9, 9, 7 allDecodes takes two
  // and stops at the 7; without it the loop stops at the second. An empty ranking gives an empty
  // list, and then nothing is written.
  for (const RankedDecode& candidate : detection.ranked) {
    if (!chosen.empty() &&
        (!settings.allDecodes || candidate.rating != detection.ranked.front().rating)) {
      break;
    }
    chosen.push_back(candidate.decode);
  }
  return chosen;
}

std::vector<TextReading> chooseTextReadings(const DetectionSettings& settings, const TextEvidence& text,
                                    const Detector& detector) {
  // inputIsUtf8 wins over a named page.
  if (settings.inputIsUtf8 || (settings.inputPage && !isOwnPage(*settings.inputPage))) {
    TextReading reading;
    reading.isDecode = false;
    reading.page = settings.inputIsUtf8 ? CodePage::utf8 : *settings.inputPage;
    return {reading};
  }
  std::vector<TextReading> readings;
  for (const Decode& decode : chooseDecodes(settings, text, detector)) {
    TextReading reading;
    reading.decode = decode;
    readings.push_back(reading);
  }
  return readings;
}

bool needsOutputStage(const DetectionSettings& settings) {
  // Must stay in step with passFor: these are the cases in which it returns a conversion, and
  // runDetection throws if one comes without a stage.
  return !isOwnPage(settings.outputPage) || settings.inputIsUtf8 ||
         (settings.inputPage && !isOwnPage(*settings.inputPage));
}

std::optional<StandardPage> standardReadingOf(const Decode& decode) {
  if (decode.kind != DecodeKind::kChain || decode.stepCount != 1) return std::nullopt;
  const DecodeStep& step = decode.steps[0];
  // Tested before the next check, which turns away every step that does not end in cp866.
  if (step.from == CodePage::cp866 && step.to == CodePage::iso8859_5)
    return StandardPage::iso88595;
  if (step.to != CodePage::cp866) return std::nullopt;
  switch (step.from) {
    case CodePage::koi8:
      return StandardPage::koi8r;
    case CodePage::cp1251:
      return StandardPage::windows1251;
    case CodePage::iso8859_5:
      return StandardPage::iso88595;
    case CodePage::cp866:
      return StandardPage::ibm866;
    default:
      return std::nullopt;  // mac: its letters are not Mac Cyrillic's
  }
}

namespace {

const HighMap& identityMap() { return CodeTables[0].toPage; }  // cp866's table

const HighMap& ownOutputMap(CodePage page) {
  // The page must be an own page, since its index goes straight into the array; passFor checks
  // that first.
  return CodeTables[static_cast<std::size_t>(ownTableIndex(page))].toPage;
}

// Bytes read through a standard page, written in the output page.
std::unique_ptr<TextConversion> fromStandardPage(StandardPage from, CodePage output) {
  if (output == CodePage::utf8) return utf8Writing(from);
  return pageRewriting(from, *pageEncoderFor(output));
}

}  // namespace

TextPass passFor(const TextReading& reading, CodePage output) {
  TextPass pass;
  if (!reading.isDecode) {
    // The bytes reach the conversion as they were read, because it does the whole change of page.
    pass.table = decodeTable(identityMap(), identityMap());
    if (reading.page == CodePage::utf8) {
      pass.conversion =
          output == CodePage::utf8 ? utf8Checking() : utf8Reading(*pageEncoderFor(output));
    } else {
      pass.conversion = fromStandardPage(*standardPageOf(reading.page), output);
    }
    return pass;
  }
  // Both maps are joined in one byte table, so the conversion stays null.
  if (isOwnPage(output)) {
    pass.table = decodeTable(decodeMap(reading.decode), ownOutputMap(output));
    return pass;
  }
  // The conversion reads the input's own bytes here, not the decode's cp866 result.
  if (const std::optional<StandardPage> page = standardReadingOf(reading.decode)) {
    pass.table = decodeTable(identityMap(), identityMap());
    pass.conversion = fromStandardPage(*page, output);
  } else if (output == CodePage::utf8) {
    // The decode's cp866 result read as IBM866, in one table of code points: the bytes
    // themselves pass unchanged.
    const ByteTable toCp866 = decodeTable(decodeMap(reading.decode), identityMap());
    std::array<char32_t, 256> codePoints{};
    // The index is the input byte. If the decode turns 0xC1 into cp866's 0xA0, codePoints[0xC1] is
    // U+0430.
    for (int b = 0; b < 256; ++b)
      codePoints[static_cast<std::size_t>(b)] =
          unicodeOf(StandardPage::ibm866, toCp866.map[static_cast<std::size_t>(b)]);
    pass.table = decodeTable(identityMap(), identityMap());
    pass.conversion = utf8Writing(codePoints);
  } else {
    // Two steps: the table brings the text to cp866, then the conversion reads that as IBM866.
    pass.table = decodeTable(decodeMap(reading.decode), identityMap());
    pass.conversion = fromStandardPage(StandardPage::ibm866, output);
  }
  return pass;
}

namespace {

std::string reportLineOf(const TextReading& reading, CodePage output) {
  return reading.isDecode ? formatReportLine(reading.decode, output)
                          : formatReportLine(reading.page, output);
}

void writeReport(const std::string& line, const DetectionSettings& settings,
                 OutputChannel& output, Messages& messages) {
  if (settings.allDecodes) {
    // The size less one leaves out the terminating zero byte.
    output.writeBytes(kSeparatorLine, sizeof kSeparatorLine - 1);
    output.writeBytes(line.data(), line.size());
    output.writeBytes(kSeparatorLine, sizeof kSeparatorLine - 1);
  } else {
    messages.write(line);
  }
}

}  // namespace

void writeReportLine(const Decode& decode, const DetectionSettings& settings,
                     OutputChannel& output, Messages& messages) {
  writeReport(formatReportLine(decode, settings.outputPage), settings, output, messages);
}

void runDetection(const DetectionSettings& settings, const TextEvidence& text,
                  const Detector& detector, TextSource& source, OutputChannel& output,
                  Messages& messages, OutputStage* stage) {
  for (const TextReading& reading : chooseTextReadings(settings, text, detector)) {
    const TextPass pass = passFor(reading, settings.outputPage);
    // The report lines framed in the output are ASCII and no part of the text: they pass the
    // stage as they are, and the warning's lines and columns count the text alone.
    writeReport(reportLineOf(reading, settings.outputPage), settings, output, messages);
    if (pass.conversion != nullptr && stage == nullptr)
      throw std::logic_error("a conversion without an output stage");
    if (pass.conversion != nullptr) {
      // Bytes still buffered, such as the framed report line, must reach the stage before the
      // conversion is set, or they would be converted as text.
      output.flush();
      stage->setConversion(pass.conversion.get());
    }
    // Runs once per reading, so a source that can be read only once allows just one.
    source.writeThrough(pass.table, output);
    if (pass.conversion != nullptr) {
      // The last of the text has to leave the channel before endText, and the conversion is
      // cleared only after that.
      output.flush();
      stage->endText();
      stage->setConversion(nullptr);
      if (const ReplacementCounter* counter = pass.conversion->counter()) {
        const std::string warning = replacementWarning(*counter, reportName(settings.outputPage));
        if (!warning.empty()) messages.write(warning);
      }
    }
  }
}

}  // namespace glifon
