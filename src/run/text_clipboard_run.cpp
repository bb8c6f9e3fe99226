#include "run/text_clipboard_run.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "detect/decode.h"
#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/model_detector.h"
#include "io/byte_channel.h"
#include "io/memory_sink.h"
#include "io/text_kernels.h"
#include "io/utf8.h"
#include "platform/interrupts.h"
#include "run/detection_run.h"
#include "run/passes.h"
#include "run/reading_output.h"
#include "run/text_source.h"
#include "tables/code_tables.h"
#include "tables/page_names.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

HighMap identityMap() {
  HighMap map{};
  for (int k = 0; k < kHighMapSize; ++k) map[static_cast<std::size_t>(k)] =
      static_cast<unsigned char>(0x80 + k);
  return map;
}

// The first pass's steps that apply to clipboard text, and the transfile's table when there
// is one.
std::string firstPass(std::string_view text, const TextClipboardSettings& settings) {
  if (text.empty() || (!settings.qpDecode && !settings.translation)) return std::string(text);
  std::vector<unsigned char> bytes(text.begin(), text.end());
  InputChannel in;
  in.openText(bytes.data(), bytes.size());
  SpoolSettings steps;
  steps.normaliseLineEnds = false;
  steps.qpDecode = settings.qpDecode;
  steps.qpChar = settings.qpChar;
  const ByteTable table = settings.translation ? translationTable(*settings.translation)
                                               : decodeTable(identityMap(), identityMap());
  MemorySink sink;
  OutputChannel out;
  out.open(sink);
  writeInputThrough(in, steps, table, out);
  out.finish();
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

std::string reportLine(const std::string& reading, bool lowConfidence) {
  std::string line = "input " + reading + ", output " + reportName(CodePage::utf8);
  if (lowConfidence) line += " (low confidence)";
  return line + "\n";
}

// The second detector's best reading; with threePages (-n), the best of those through cp866,
// koi8 and cp1251 and UTF-8, as a conversion with -n chooses it.
ClipboardRepair byModel(std::string_view text, bool threePages) {
  const Reading best = bestReadingOf(text, threePages);
  ClipboardRepair repair;
  repair.reportLine = reportLine(best.name, best.confidence < kModelLowConfidence);
  // Read as it is, the text stays as it is: a byte that is no UTF-8 does not become U+FFFD.
  const bool asItIs = best.kind == ReadingKind::kAscii || best.kind == ReadingKind::kUtf8;
  repair.text = asItIs ? std::string(text) : readingUtf8(best, text);
  return repair;
}

// Collects the Latin-1 bytes of a text's characters, and whether it is UTF-8 that Latin-1
// holds.
struct Latin1Collector {
  std::string bytes;
  bool valid = true;
  bool beyondLatin1 = false;

  void ascii(const unsigned char* run, std::size_t size) {
    bytes.append(reinterpret_cast<const char*>(run), size);
  }
  void character(char32_t c) {
    if (c > 0xFF) {
      beyondLatin1 = true;
    } else {
      bytes.push_back(static_cast<char>(c));
    }
  }
  void invalid() { valid = false; }
};

// The 8-bit bytes the letter-frequency rating reads (see the top of the header); none for
// Unicode text beyond Latin-1.
std::optional<std::string> eightBitBytes(std::string_view text) {
  Latin1Collector collector;
  Utf8Decoder decoder;
  decoder.decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), collector);
  decoder.finish(collector);
  if (!collector.valid) return std::string(text);
  if (collector.beyondLatin1) return std::nullopt;
  return std::move(collector.bytes);
}

ClipboardRepair byLetterFrequency(std::string_view text, int triedCount) {
  const std::optional<std::string> bytes = eightBitBytes(text);
  if (!bytes) {
    return {std::string(text), "input " + std::string(reportName(CodePage::utf8)) + ", output " +
                                   reportName(CodePage::utf8) + "\n"};
  }
  Histogram histogram;
  resetHistogram(histogram);
  for (const char c : *bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) countByte(histogram, b);
  }
  DetectionSettings settings;
  settings.detect.triedCount = triedCount;
  settings.detect.bestRatingOnly = true;
  const Decode decode =
      chooseDecodes(settings, TextEvidence{histogram, {}}, letterFrequencyDetector()).front();
  const HighMap map = decodeMap(decode);
  ClipboardRepair repair;
  repair.reportLine = formatReportLine(decode, CodePage::utf8);
  for (const char c : *bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      repair.text.push_back(c);
    } else {
      appendUtf8(repair.text, unicodeOf(StandardPage::ibm866, highMapAt(map, b)));
    }
  }
  return repair;
}

}  // namespace

ClipboardRepair repairClipboardText(std::string_view text, const TextClipboardSettings& settings) {
  const std::string filtered = firstPass(text, settings);
  if (settings.translation) return {filtered, std::string()};
  return settings.byModel ? byModel(filtered, settings.triedCount == 3)
                          : byLetterFrequency(filtered, settings.triedCount);
}

void runTextClipboard(const TextClipboardSettings& settings, TextClipboard& clipboard,
                      Messages& messages) {
  const std::string before = clipboard.read();
  const ClipboardRepair repair = repairClipboardText(before, settings);
  if (!repair.reportLine.empty()) messages.write(repair.reportLine);
  if (repair.text == before) return;
  // The tool makes whatever it was given the clipboard's text once its input ends: an
  // interrupt that ended this process halfway through would hand it a part of the text. Held
  // back, the interrupt ends the run once the whole text is with the tool.
  InterruptsHeld held;
  clipboard.write(repair.text);
}

}  // namespace glifon
