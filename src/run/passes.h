#ifndef GLIFON_RUN_PASSES_H_
#define GLIFON_RUN_PASSES_H_

// The passes over the text, a block at a time: the first pass (the line-end rule,
// quoted-printable decoding and the counts) and the output passes through a byte table.

#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/utf8_census.h"
#include "io/byte_channel.h"
#include "io/spool_file.h"
#include "io/text_kernels.h"
#include "run/text_source.h"
#include "tables/code_tables.h"
#include "transform/translation_map.h"

namespace glifon {

// Whether the text's bytes must be counted as they come, with the census fed them first.
// While the census may still take the text as UTF-8, or has taken it for sure (the mark),
// the counts are left out: nothing uses them for a UTF-8 text. Where the census turns the
// text down after an upper-half byte was left out, nothing more is counted, and the whole
// text is counted once the first pass is over (countsLeftOut()).
class CountChoice {
 public:
  // No byte is counted at all unless wanted.
  explicit CountChoice(Utf8Census* census, bool wanted = true) : census_(census), wanted_(wanted) {}
  // Feeds the census the bytes; whether they are to be counted.
  bool counts(const unsigned char* data, std::size_t count);
  // Whether every byte from here on is to be counted.
  bool countsNext() const;
  // Whether the counts miss an upper-half byte of a text the census does not take as UTF-8.
  bool countsLeftOut() const;

 private:
  Utf8Census* census_;
  bool wanted_;
  bool leftOut_ = false;  // an upper-half byte was not counted
};

// The first pass's rules over the whole input: counts every upper-half byte of the text,
// keeps the start of it in sample and feeds all of it to census when they are given, and
// stores it into store unless that is null. With a census, the bytes are not counted while
// it may take the text as UTF-8 (nothing uses the counts of a UTF-8 text); returns true when
// it turns the text down after an upper-half byte was left out so: nothing is counted then,
// and the counts are to be made over the whole text. Returns false when the counts are
// complete or not needed.
bool filterInput(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                 SpoolFile* store, TextSample* sample, Utf8Census* census = nullptr);

// filterInput's rules, nothing stored, block after block until the input ends or nothing more
// is wanted of the order of its blocks: the sample has all it wants and every byte from here
// on is to be counted (choice.countsNext()). Its CRs still open at the last block end each end
// a line.
void filterInputHead(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                     TextSample* sample, CountChoice& choice);

// Counts every upper-half byte of the stored text into histogram.
void countSpool(SpoolFile& spool, Histogram& histogram);

// The first pass's rules over the whole input once more, the text through table into output.
void writeInputThrough(InputChannel& in, const SpoolSettings& settings, const ByteTable& table,
                       OutputChannel& output);

// The whole stored text through table into output.
void writeSpoolThrough(SpoolFile& spool, const ByteTable& table, OutputChannel& output);

// The table of a decode map (into cp866) and an output map (cp866 into the output page);
// bytes below 0x80 pass unchanged.
ByteTable decodeTable(const HighMap& decode, const HighMap& out);
// The table of a translation map: every byte value is translated.
ByteTable translationTable(const TranslationMap& map);

// First pass: copies the whole input into the spool, normalising line ends and decoding
// quoted-printable escapes as asked, and counts every upper-half byte stored.
void spoolPass(InputChannel& in, SpoolFile& spool, Histogram& histogram,
               const SpoolSettings& settings);

// Writes the whole text through a decode map and an output map.
void outputPass(TextSource& text, const HighMap& decode, const HighMap& out, OutputChannel& output);
void outputPass(SpoolFile& spool, const HighMap& decode, const HighMap& out, OutputChannel& output);

// Writes the whole text through a translation map.
void translatePass(TextSource& text, const TranslationMap& map, OutputChannel& output);

}  // namespace glifon

#endif  // GLIFON_RUN_PASSES_H_
