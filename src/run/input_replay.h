#ifndef GLIFON_RUN_INPUT_REPLAY_H_
#define GLIFON_RUN_INPUT_REPLAY_H_

// Reading a large input file a second time instead of copying it into the spool.
//
// The first pass needs the text only to count its bytes; the output passes need the text
// itself. Writing a copy of a large file into the spool and reading it back costs more than
// converting it, so when the input is a large regular file the first pass stores only a
// fingerprint of each block it reads, and every output pass reads the file again from where
// the first pass began, through the very same first-pass filter (line ends and
// quoted-printable escapes, started afresh), and converts what comes out. The same bytes
// through the same filter give the same text, byte for byte, as the spool would have held.
//
// Everything a user can observe stays as it is with a copy:
// - The spool is created at the same point, so "Error creating tmpfile" appears as before;
//   it holds the fingerprints (8 bytes per 64 KiB block of input).
// - The input must not have changed in between. Every block read again is compared with the
//   fingerprint of the same block of the first reading before any byte of it is handed on,
//   and the second reading stops after exactly as many bytes as the first one read: text
//   appended to a growing file in the meantime is ignored, as it would be by a copy, and
//   rewriting a block or cutting the file short is found before the changed bytes are used.
//   Such a run cannot be made right any more (the first reading was not kept), so it ends
//   with "Input file %s changed while it was read" and exit status 1; what was written
//   before is the correct conversion of the verified blocks. A 64-bit fingerprint lets a
//   changed block through by accident with odds of about one in 2^64.
// - The output must not be the input: the input would be emptied before it is read again.
//   The run reads a file again only when its output is standard output, which is compared
//   with the input here, or a path that named no existing regular file when the run began
//   (run_plan.h); two names of one file cannot always be told apart.
// - Under a file-size limit that a copy would not fit, the file is copied, so that the run
//   fails with "Error writing tmpfile" as before.
// - Where helper threads may be had and the detector asks for no sample, the first reading's
//   blocks are read by several threads at once (parallel_reading.h), with the same counts and
//   fingerprints, once the UTF-8 census has decided.
// - Small files, and everything that is not a regular file (pipes, terminals, files whose
//   size says nothing, such as those under /proc), are copied as before.
// - The input stays open until the run ends instead of being closed after the first pass.

#include <cstdint>

#include "io/byte_channel.h"
#include "io/spool_file.h"
#include "platform/file_identity.h"
#include "run/text_source.h"

namespace glifon {

// Below this size the copy costs next to nothing, and the input is copied.
constexpr std::uint64_t kReplayMinimumSize = 1024 * 1024;

class InputReplay final : public TextSource, public ReadWatcher {
 public:
  // Before the first pass. Whether the input can be read again for the output passes: a
  // regular file of at least minimumSize bytes from where it stands now, which is not the
  // standard output that the text goes to when outputIsStandardOutput. When it can, the
  // replay takes the input and the spool, which then holds the fingerprint of every block
  // that the first pass reads; when not, it is not to be used.
  bool begin(InputChannel& in, SpoolFile& spool, const SpoolSettings& settings,
             bool outputIsStandardOutput, std::uint64_t minimumSize = kReplayMinimumSize);

  void firstPass(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                 TextSample* sample, Utf8Census* census = nullptr) override;
  // Puts the input back where the first pass began, has every block checked, and runs the
  // first pass's rules over it once more.
  void writeThrough(const ByteTable& table, OutputChannel& output) override;
  // Bytes of the input the first pass read.
  std::uint64_t length() const override { return length_; }
  bool readsInputAgain() const override { return true; }

  void blockRead(const unsigned char* data, std::size_t count, std::size_t wanted) override;

 private:
  enum class Mode { kOff, kRecording, kChecking };

  // Puts the input back where the first pass began, every block to be checked.
  void readAgain();
  bool firstPassInParallel(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                           TextSample* sample, Utf8Census* census);
  [[noreturn]] void failChanged();
  std::uint64_t nextRecord();

  Mode mode_ = Mode::kOff;
  InputChannel* in_ = nullptr;
  SpoolFile* spool_ = nullptr;
  SpoolSettings settings_;
  long start_ = 0;
  std::uint64_t length_ = 0;         // bytes the first pass read
  std::uint64_t parallelBytes_ = 0;  // of them, read past the stream by parallel_reading.h
  const unsigned char* records_ = nullptr;
  std::size_t recordsLeft_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_RUN_INPUT_REPLAY_H_
