#ifndef GLIFON_RUN_PASSES_H_
#define GLIFON_RUN_PASSES_H_

#include "cli/options.h"
#include "detect/histogram.h"
#include "run/byte_channel.h"
#include "run/spool_file.h"
#include "tables/code_tables.h"

namespace glifon {

// How the first pass treats the bytes it reads.
struct SpoolSettings {
  bool normaliseLineEnds = true;  // CR LF, and a CR alone, become LF (off for the clipboard)
  bool qpDecode = false;
  unsigned char qpChar = '=';
};

SpoolSettings spoolSettingsFor(const Options& options);

// First pass: copies the whole input into the spool, normalising line ends and decoding
// quoted-printable escapes as asked, and counts every upper-half byte stored.
void spoolPass(InputChannel& in, SpoolFile& spool, Histogram& histogram,
               const SpoolSettings& settings);

// Writes the whole spool through a decode map (into cp866) and an output map (cp866 into the
// output page). Bytes below 0x80 pass unchanged.
void outputPass(SpoolFile& spool, const HighMap& decode, const HighMap& out,
                OutputChannel& output);

// Writes the whole spool through a translation map: every byte value is translated.
void translatePass(SpoolFile& spool, const TranslationMap& map, OutputChannel& output);

}  // namespace glifon

#endif  // GLIFON_RUN_PASSES_H_
