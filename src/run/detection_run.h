#ifndef GLIFON_RUN_DETECTION_RUN_H_
#define GLIFON_RUN_DETECTION_RUN_H_

#include <string>

#include "cli/options.h"
#include "detect/decode_catalogue.h"
#include "detect/histogram.h"
#include "run/byte_channel.h"
#include "run/spool_file.h"

namespace glifon {

// Frames every report line in the output when all top-rated decodes are written.
constexpr char kSeparatorLine[] = "------------------------\n";

// The report line for a decode name and an output code page, with its line end: "input",
// each step as " from->to," (a special decode as " name,"), then " output page".
std::string formatReportLine(const char* name, int outputCode);

// Writes the report line to standard error, or, with allDecodes, framed by separator lines
// into the output.
void writeReportLine(const char* name, const Options& options, OutputChannel& output);

// Chooses the decode (the one named on the command line, or the best-rated), writes its
// report line and the converted text; with allDecodes, every decode of the top rating.
// May set options.inputCode from kDetectInput to 0 for a text with no upper-half byte.
void runDetection(Options& options, DecodeCatalogue& catalogue, Histogram& histogram,
                  SpoolFile& spool, OutputChannel& output);

}  // namespace glifon

#endif  // GLIFON_RUN_DETECTION_RUN_H_
