// The second detector's run. What it writes, for each reading it chose:
//
//   the report line      "input windows-1251, output cp866", "input utf-8 read as latin-1,
//                        output utf-8", "input koi8->cp866, cp1251->cp866, output cp866" (a
//                        decode of the catalogue), "input ascii, output cp866"; with
//                        " (low confidence)" before the line end when the reading's
//                        confidence is below kModelLowConfidence (the status stays 0)
//   --explain            on standard error, after the (first) report line:
//                          readings, best first: score, confidence, the first line
//                            1. windows-1251: score -52.17, confidence 0.991
//                               Привет, как дела?
//                        five readings at most; the first line of the text as the reading
//                        gives it, at most kExplainLineLength characters, in the output page,
//                        with control characters shown as '?'
//   the text             in the output page; then the warning line if characters the page
//                        lacks were replaced
//
// With -a each chosen reading's report line stands in the output between separator lines,
// before its text, as the default detector frames its decodes.

#include "run/reading_output.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "detect/model_seam.h"
#include "detect/reading_stream.h"
#include "io/byte_sink.h"
#include "io/text_kernels.h"
#include "io/utf8.h"
#include "run/detection_run.h"
#include "tables/code_tables.h"
#include "tables/standard_tables.h"
#include "transform/page_encoder.h"
#include "transform/utf8_to_page.h"

namespace glifon {
namespace {

// UTF-8 into the output: as it is (or checked, each invalid sequence one U+FFFD), or through
// the 8-bit page's converter.
class PageWriter {
 public:
  PageWriter(CodePage page, bool check, OutputChannel& output) : output_(output) {
    if (const std::optional<PageEncoder> encoder = pageEncoderFor(page)) {
      toPage_.emplace(*encoder);
    } else if (check) {
      toUtf8_.emplace();
    }
  }
  void write(const unsigned char* data, std::size_t size) {
    if (!toPage_ && !toUtf8_) {
      output_.writeBytes(data, size);
      return;
    }
    while (size > 0) {
      const std::size_t step = std::min(size, kStep);
      unsigned char* const to = output_.reserve(conversionRoom(step));
      output_.commit(toPage_ ? toPage_->convert(data, step, to) : toUtf8_->convert(data, step, to));
      data += step;
      size -= step;
    }
  }
  void write(const std::string& utf8) {
    write(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size());
  }
  void finish(ReplacementCounter* replaced) {
    if (!toPage_ && !toUtf8_) return;
    unsigned char* const to = output_.reserve(conversionRoom(0));
    output_.commit(toPage_ ? toPage_->finish(to) : toUtf8_->finish(to));
    if (replaced != nullptr) *replaced = toPage_ ? toPage_->counter() : toUtf8_->counter();
  }

 private:
  static constexpr std::size_t kStep = 16 * 1024;
  OutputChannel& output_;
  std::optional<Utf8ToPage> toPage_;
  std::optional<Utf8ToUtf8> toUtf8_;
};

// Takes the text a block at a time from the output pass and writes the reading's text.
class ReadingSink final : public ByteSink {
 public:
  ReadingSink(const Reading& reading, CodePage page, OutputChannel& output,
              ReplacementCounter* replaced)
      : stream_(reading),
        asItIs_(reading.kind == ReadingKind::kUtf8),
        writer_(page, asItIs_, output),
        replaced_(replaced) {}
  void write(const unsigned char* data, std::size_t count) override {
    // UTF-8 as it is: the converters read it themselves.
    if (asItIs_) {
      writer_.write(data, count);
      return;
    }
    // A few KiB at a time, so that what the layers hold stays small.
    while (count > 0) {
      const std::size_t step = std::min(count, kStep);
      text_.clear();
      stream_.convert(data, step, text_);
      writer_.write(text_);
      data += step;
      count -= step;
    }
  }
  void finish() override {
    if (!asItIs_) {
      text_.clear();
      stream_.finish(text_);
      writer_.write(text_);
    }
    writer_.finish(replaced_);
  }

 private:
  static constexpr std::size_t kStep = 4 * 1024;
  ReadingStream stream_;
  bool asItIs_;
  PageWriter writer_;
  ReplacementCounter* replaced_;
  std::string text_;
};

ByteTable identityTable() {
  ByteTable table;
  for (int b = 0; b < 256; ++b) table.map[b] = static_cast<unsigned char>(b);
  fillLowHalfFlag(table);
  return table;
}

// The byte table of a byte map reading into an 8-bit page, when every upper-half byte the
// text holds has its own byte there.
std::optional<ByteTable> readingTable(const Reading& reading, const Histogram& histogram,
                                      CodePage page) {
  const ReadingStream stream(reading);
  if (!stream.isByteMap() || (!isOwnPage(page) && !standardPageOf(page))) return std::nullopt;
  ByteTable table;
  for (int b = 0; b < 256; ++b) {
    const int to = byteInPage(page, stream.characters()[static_cast<std::size_t>(b)]);
    if (to < 0) {
      if (b < 0x80 || histogram.records[static_cast<std::size_t>(b - 0x80)].count > 0)
        return std::nullopt;
      table.map[b] = '?';  // not in the text
      continue;
    }
    table.map[b] = static_cast<unsigned char>(to);
  }
  fillLowHalfFlag(table);
  return table;
}

// The sample the first pass would have kept with a lead (TextSample): the text read once
// more, from shortly before its first upper-half byte.
class LateSampleSink final : public ByteSink {
 public:
  LateSampleSink() : sample_(kModelSeamSample, kModelSeamLead) {}
  void write(const unsigned char* data, std::size_t count) override {
    if (sample_.wanted()) sample_.add(data, count);
  }
  std::string_view view() const { return sample_.view(); }

 private:
  TextSample sample_;
};

bool isThreePageName(std::string_view name) {
  return name == "koi8-r" || name == "windows-1251" || name == "ibm866" || name == "utf-8";
}

bool isThreePage(StandardPage page) {
  return page == StandardPage::koi8r || page == StandardPage::windows1251 ||
         page == StandardPage::ibm866;
}

// The text's first line as the reading gives it, cut to kExplainLineLength characters,
// control characters as '?', in UTF-8.
std::string firstLine(const Reading& reading, std::string_view sample) {
  const std::size_t end = std::min(sample.find('\n'), kExplainLineLength * 16);
  std::string utf8;
  ReadingStream stream(reading);
  stream.convert(reinterpret_cast<const unsigned char*>(sample.data()),
                 std::min(end, sample.size()), utf8);
  if (end >= sample.size()) stream.finish(utf8);
  std::u32string characters = decodeUtf8(utf8);
  if (characters.size() > kExplainLineLength) characters.resize(kExplainLineLength);
  std::string line;
  for (char32_t c : characters) {
    if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F)) c = '?';
    appendUtf8(line, c);
  }
  return line;
}

std::string inPage(const std::string& utf8, CodePage page) {
  const std::optional<PageEncoder> encoder = pageEncoderFor(page);
  if (!encoder) return utf8;
  Utf8ToPage converter(*encoder);
  std::string out(conversionRoom(utf8.size()), '\0');
  unsigned char* const begin = reinterpret_cast<unsigned char*>(&out[0]);
  unsigned char* end =
      converter.convert(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), begin);
  end = converter.finish(end);
  out.resize(static_cast<std::size_t>(end - begin));
  return out;
}

}  // namespace

void writeReading(const Reading& reading, const Histogram& histogram, CodePage outputPage,
                  TextSource& source, OutputChannel& output, ReplacementCounter* replaced) {
  if (const std::optional<ByteTable> table = readingTable(reading, histogram, outputPage)) {
    source.writeThrough(*table, output);
    return;
  }
  ReadingSink sink(reading, outputPage, output, replaced);
  OutputChannel relay;
  relay.open(sink);
  source.writeThrough(identityTable(), relay);
  relay.finish();
}

Reading decodeReading(const Decode& decode) {
  Reading reading;
  reading.kind = ReadingKind::kCatalogue;
  const std::string line = formatReportLine(decode, CodePage::cp866);
  // "input NAME, output cp866\n"
  const std::size_t from = std::char_traits<char>::length("input ");
  const std::size_t to = line.rfind(", output ");
  reading.name = line.substr(from, to - from);
  reading.decodeName = decodeName(decode);
  reading.cp866Map = decodeMap(decode);
  for (int b = 0x80; b <= 0xFF; ++b)
    reading.upperHalf[static_cast<std::size_t>(b - 0x80)] =
        unicodeOf(StandardPage::ibm866, static_cast<unsigned char>(highMapAt(reading.cp866Map, b)));
  return reading;
}

std::string modelReportLine(const Reading& reading, CodePage outputPage, bool lowConfidence) {
  std::string line = "input " + reading.name + ", output " + reportName(outputPage);
  if (lowConfidence) line += " (low confidence)";
  line += '\n';
  return line;
}

bool usesThreePagesOnly(const Reading& reading) {
  switch (reading.kind) {
    case ReadingKind::kAscii:
    case ReadingKind::kUtf8:
      return true;
    case ReadingKind::kCatalogue:
      return reading.decodeName.find_first_of("im") == std::string::npos;
    case ReadingKind::kUtf8Mojibake:
      if (reading.original && !isThreePage(*reading.original)) return false;
      return std::all_of(reading.layers.begin(), reading.layers.end(), isThreePage);
    case ReadingKind::kPage:
    case ReadingKind::kPageChain: {
      // "koi8-r read as windows-1251 saved as ibm866": every page named.
      std::string_view rest = reading.name;
      while (true) {
        const std::size_t read = rest.find(" read as ");
        const std::size_t saved = rest.find(" saved as ");
        const std::size_t cut = std::min(read, saved);
        if (!isThreePageName(rest.substr(0, cut))) return false;
        if (cut == std::string_view::npos) return true;
        rest.remove_prefix(cut + (cut == read ? 9 : 10));
      }
    }
  }
  return false;
}

std::vector<const Reading*> chooseReadings(const ModelRanking& ranking,
                                           const ModelRunSettings& settings) {
  std::vector<const Reading*> chosen;
  for (const Reading& reading : ranking.readings) {
    if (settings.threePages && !usesThreePagesOnly(reading)) continue;
    if (!chosen.empty() &&
        (!settings.allReadings || chosen.size() == kModelAllReadingsLimit ||
         reading.confidence < chosen.front()->confidence - kModelAllReadingsSpread)) {
      break;
    }
    chosen.push_back(&reading);
  }
  // Nothing left by -n (a text only a page it leaves out can read): the best of all.
  if (chosen.empty()) chosen.push_back(&ranking.best());
  return chosen;
}

Reading bestReadingOf(std::string_view text, bool threePages) {
  ModelOptions options;
  options.bestOnly = !threePages;
  const ModelRanking ranking = rankReadings(text, options);
  ModelRunSettings settings;
  settings.threePages = threePages;
  return *chooseReadings(ranking, settings).front();
}

std::string explainRanking(const ModelRanking& ranking, const ModelRunSettings& settings,
                           std::string_view sample) {
  std::string text = "readings, best first: score, confidence, the first line\n";
  std::size_t shown = 0;
  for (const Reading& reading : ranking.readings) {
    if (shown == kExplainReadings) break;
    if (settings.threePages && !usesThreePagesOnly(reading)) continue;
    ++shown;
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ": score %.2f, confidence %.3f\n", reading.score,
                  reading.confidence);
    text += "  " + std::to_string(shown) + ". " + reading.name + numbers;
    text += "     " + inPage(firstLine(reading, sample), settings.outputPage) + "\n";
  }
  return text;
}

void runModelDetection(const ModelRunSettings& settings, const TextEvidence& text,
                       TextSource& source, OutputChannel& output, Messages& messages) {
  // Without -a, -n and --explain only the best reading is written or shown.
  const bool bestOnly = !settings.allReadings && !settings.threePages && !settings.explain;
  ModelRanking ranking = modelDetector().rank(text, bestOnly);
  // The sample the first pass keeps is the start of the text. Where the letters start after
  // it, it is ASCII alone: the ranking is made again on the text from shortly before them,
  // read once more.
  std::optional<LateSampleSink> late;
  std::string_view sample = text.sample;
  if (ranking.best().kind == ReadingKind::kAscii && hasUpperHalfBytes(text.histogram)) {
    OutputChannel relay;
    relay.open(late.emplace());
    source.writeThrough(identityTable(), relay);
    relay.finish();
    sample = late->view();
    ranking = modelDetector().rank(TextEvidence{text.histogram, sample}, bestOnly);
  }
  const std::vector<const Reading*> chosen = chooseReadings(ranking, settings);
  bool explained = !settings.explain;
  for (const Reading* reading : chosen) {
    const std::string line =
        modelReportLine(*reading, settings.outputPage, reading->confidence < kModelLowConfidence);
    if (settings.allReadings) {
      output.writeBytes(kSeparatorLine, sizeof kSeparatorLine - 1);
      output.writeBytes(line.data(), line.size());
      output.writeBytes(kSeparatorLine, sizeof kSeparatorLine - 1);
    } else {
      messages.write(line);
    }
    if (!explained) {
      messages.write(
          explainRanking(ranking, settings, wholeCharacters(sample, kModelSeamSample)));
      explained = true;
    }
    ReplacementCounter replaced;
    writeReading(*reading, text.histogram, settings.outputPage, source, output, &replaced);
    const std::string warning = replacementWarning(replaced, reportName(settings.outputPage));
    if (!warning.empty()) messages.write(warning);
  }
}

}  // namespace glifon
