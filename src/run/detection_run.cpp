#include "run/detection_run.h"

#include <cstdio>

#include "detect/rating.h"
#include "run/passes.h"
#include "tables/code_tables.h"

namespace glifon {
namespace {

// The decode a named input code page stands for: its letter, then d.
void explicitDecodeName(int inputCode, char (&name)[3]) {
  name[0] = kCodePageLetters[inputCode];
  name[1] = 'd';
  name[2] = '\0';
}

}  // namespace

std::string formatReportLine(const char* name, int outputCode) {
  std::string line = "input";
  if (name[0] == 's') {
    // A special decode: its table's index follows the 's', low byte first. The high byte is
    // read only after a low byte, so that a plain "s" is not read past its end.
    const int index = static_cast<unsigned char>(name[1]) +
                      256 * (name[1] != '\0' ? static_cast<unsigned char>(name[2]) : 0);
    line += ' ';
    line +=
        index < kSpecialTableCount ? SpecialTables[static_cast<std::size_t>(index)].name : "???";
    line += ',';
  } else {
    for (const char* step = name; step[0] != '\0'; step += 2) {
      line += ' ';
      line += codePageName(codePageIndex(step[0]));
      line += "->";
      line += codePageName(codePageIndex(step[1]));
      line += ',';
      if (step[1] == '\0') break;
    }
  }
  line += " output ";
  line += codePageName(outputCode);
  line += '\n';
  return line;
}

void writeReportLine(const char* name, const Options& options, OutputChannel& output) {
  const std::string line = formatReportLine(name, options.outputCode);
  if (options.allDecodes) {
    output.writeBytes(kSeparatorLine, sizeof kSeparatorLine - 1);
    output.writeBytes(line.data(), line.size());
    output.writeBytes(kSeparatorLine, sizeof kSeparatorLine - 1);
  } else {
    std::fputs(line.c_str(), stderr);
  }
}

void runDetection(Options& options, DecodeCatalogue& catalogue, Histogram& histogram,
                  SpoolFile& spool, OutputChannel& output) {
  const TopLetters topLetters = fillTopLetters(histogram);
  if (options.inputCode == kDetectInput) {
    if (histogram.records[0].count == 0) {
      // No upper-half byte to tell the code pages apart: the text is taken as cp866.
      options.inputCode = 0;
    } else {
      rankDecodes(catalogue, topLetters);
    }
  }
  const bool detected = options.inputCode == kDetectInput;
  const HighMap& outputMap = CodeTables[options.outputCode].toPage;
  const std::vector<DecodeEntry>& entries = catalogue.entries;
  for (std::size_t p = 0;; ++p) {
    char explicitName[3];
    if (!detected) explicitDecodeName(options.inputCode, explicitName);
    const char* name = detected ? entries[p].name : explicitName;
    writeReportLine(name, options, output);
    // A named page's own table serves also where -n has left its entry out of the catalogue.
    const HighMap* decodeMap =
        detected ? findDecodeMap(catalogue, name) : &CodeTables[options.inputCode].fromPage;
    outputPass(spool, *decodeMap, outputMap, output);
    // With -a, every decode of the top rating follows; they stand together at the front.
    if (!detected || !options.allDecodes || p + 1 >= entries.size() ||
        entries[p + 1].rating != entries[p].rating) {
      break;
    }
  }
}

}  // namespace glifon
