#ifndef GLIFON_CLI_OPTIONS_H_
#define GLIFON_CLI_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tables/page_names.h"
#include "transform/translation_map.h"

namespace glifon {

// Which detector tells the input's code page when no page is named.
enum class DetectorChoice : std::uint8_t {
  kFrequency,  // the rating of the most frequent upper-half bytes (the default)
  kModel,      // the letter-pair model of Russian (detect/model_detector.h)
};

// The run's settings, all taken from the command line.
struct Options {
  int triedCount = 5;                 // code pages of "dkwim" that detection tries: 5 or 3
  // none: detected (UTF-8 first, then the 8-bit pages); else an own page, a standard page
  // or UTF-8
  std::optional<CodePage> inputPage;
  CodePage outputPage = CodePage::cp866;  // an own page, a standard page or UTF-8
  bool outputNamed = false;  // by a letter or --to=; else a UTF-8 terminal may get UTF-8
  bool qpDecode = false;
  unsigned char qpChar = '=';
  bool allDecodes = false;
  DetectorChoice detector = DetectorChoice::kFrequency;  // --detect=
  bool explain = false;                                  // --explain
  bool detectorNamed = false;  // by --detect=; else each run takes its own default
  bool useClipboard = false;
  const char* inputPath = nullptr;   // none: standard input (points into argv)
  const char* outputPath = nullptr;  // none: standard output (points into argv)
  std::optional<TranslationMap> translationMap;  // set: translate instead of detecting

  // Many files at once: with either, every argument that is no option is a file.
  bool inPlace = false;                     // convert each file and put the result in its place
  bool list = false;                        // only name each file's page on standard output
  std::vector<const char*> files;           // their paths (point into argv)
  std::optional<std::string> backupSuffix;  // set: keep each original as its path + suffix
  unsigned jobs = 0;                        // files converted at once; 0: one per processor
};

}  // namespace glifon

#endif  // GLIFON_CLI_OPTIONS_H_
