#ifndef GLIFON_RUN_TEXT_SOURCE_H_
#define GLIFON_RUN_TEXT_SOURCE_H_

// Where the output passes take the text from. The first pass reads the whole input once,
// through the line-end rule and quoted-printable decoding, and counts it; every output pass
// then needs that same text again, from its first byte. Two sources give it:
//
// - SpoolCopy: the first pass stores the text in the spool, and each output pass reads it
//   back (spool_file.h). Every input can be read so.
// - InputReplay: a large regular input file is read a second time, through the same rules,
//   with every block checked against the first reading (input_replay.h).
//
// Which one a run uses is decided once, before the first pass (run.cpp, from run_plan.h's
// answer), and nothing changes it later.

#include <cstdint>

#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/utf8_census.h"
#include "io/byte_channel.h"
#include "io/spool_file.h"
#include "io/text_kernels.h"

namespace glifon {

// How the first pass treats the bytes it reads.
struct SpoolSettings {
  // CRs before an LF end one line with it, every other CR becomes an LF (off for the
  // clipboard, whose text keeps its own line ends).
  bool normaliseLineEnds = true;
  bool qpDecode = false;
  unsigned char qpChar = '=';
  // Helpers that may read a large input file's blocks beside the run in its first pass
  // (parallel_reading.h); 0: none.
  unsigned readHelpers = 0;
  // Whether anything will use the first pass's counts: not when the input page is named or a
  // transfile translates the text. Left out, the first pass only reads (and stores) the text.
  bool countBytes = true;
};

class TextSource {
 public:
  virtual ~TextSource() = default;
  // The first pass over the whole input: every upper-half byte of the text is counted into
  // histogram, and, when sample is given, as much of the text's start as it wants is kept;
  // when census is given, it is fed the whole text (is it UTF-8?), and where it takes the
  // text as UTF-8 the counts may be left out (nothing uses them then).
  virtual void firstPass(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                         TextSample* sample, Utf8Census* census = nullptr) = 0;
  // One output pass: the whole text, as the first pass made it, through table into output.
  virtual void writeThrough(const ByteTable& table, OutputChannel& output) = 0;
  // The bytes an output pass goes over (the stored text, or the input read again).
  virtual std::uint64_t length() const = 0;
  // Whether the input must stay open until the output passes are done.
  virtual bool readsInputAgain() const { return false; }
};

// The text stored in the spool by the first pass and read back by every output pass.
class SpoolCopy final : public TextSource {
 public:
  explicit SpoolCopy(SpoolFile& spool) : spool_(spool) {}
  void firstPass(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                 TextSample* sample, Utf8Census* census = nullptr) override;
  void writeThrough(const ByteTable& table, OutputChannel& output) override;
  std::uint64_t length() const override { return spool_.length(); }

 private:
  SpoolFile& spool_;
};

}  // namespace glifon

#endif  // GLIFON_RUN_TEXT_SOURCE_H_
