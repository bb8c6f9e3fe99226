#ifndef GLIFON_RUN_DIRECT_INPUT_H_
#define GLIFON_RUN_DIRECT_INPUT_H_

// Reading the input once, straight into the output, when nothing needs the whole text first.
//
// With the input page named (or a transfile given) the counts of the first pass have no
// reader and there is a single output pass; so the first pass is left out, and the one output
// pass reads the input itself, through the same first-pass rules (line ends and
// quoted-printable escapes), into the output. The input is then read while the output is
// written, which is safe only where writing the output cannot change the input: standard
// output that is not the input's own file (a terminal, a pipe, the null device, another
// file), checked here. A path given for the output keeps the spool or the second reading, so
// that a run that fails on its input leaves no file behind; so does a run under a file-size
// limit, which fails on the spool as before.

#include <cstdint>

#include "io/byte_channel.h"
#include "run/text_source.h"

namespace glifon {

class DirectInput final : public TextSource {
 public:
  // Before the first pass. Whether the input can go straight to standard output: it is a
  // stream, and standard output is not the same file. When it can, the input is taken.
  bool begin(InputChannel& in, const SpoolSettings& settings);

  // Reads the first block only: the text is read by the output pass.
  void firstPass(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                 TextSample* sample, Utf8Census* census = nullptr) override;
  // The one output pass; the input can be read only once.
  void writeThrough(const ByteTable& table, OutputChannel& output) override;
  // Unknown before the output pass: 0.
  std::uint64_t length() const override { return 0; }
  bool readsInputAgain() const override { return true; }

 private:
  InputChannel* in_ = nullptr;
  SpoolSettings settings_;
};

}  // namespace glifon

#endif  // GLIFON_RUN_DIRECT_INPUT_H_
