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
//   Standard output is compared with the input before the first pass; a named output file
//   is opened without truncating it and compared then. When it is the input after all, the
//   first pass is run once more from the start, storing the text in the spool this time and
//   counting afresh, and only then is the output emptied: a consistent reading, as if that
//   had been the first pass.
// - Under a file-size limit that a copy would not fit, the file is copied, so that the run
//   fails with "Error writing tmpfile" as before.
// - Small files, and everything that is not a regular file (pipes, terminals, files whose
//   size says nothing, such as those under /proc), are copied as before.
// - The input stays open until the run ends instead of being closed after the first pass.

#include <cstdint>

#include "platform/file_identity.h"
#include "run/byte_channel.h"
#include "run/passes.h"
#include "run/spool_file.h"

namespace glifon {

// Below this size the copy costs next to nothing, and the input is copied.
constexpr std::uint64_t kReplayMinimumSize = 1024 * 1024;

class InputReplay final : public ReadWatcher {
 public:
  // Before the first pass. When the input can be read again for the output passes (a
  // regular file of at least minimumSize bytes from where it stands now, which is not the
  // standard output that the text goes to when outputIsStandardOutput), takes over from the
  // spool (spoolPass then stores no text) and records the fingerprint of every block that
  // the first pass reads. Returns whether it did.
  bool begin(InputChannel& in, SpoolFile& spool, const SpoolSettings& settings,
             bool outputIsStandardOutput, std::uint64_t minimumSize = kReplayMinimumSize);
  // After the first pass.
  void endFirstPass();
  bool active() const { return mode_ != Mode::kOff; }

  // The text is to be stored after all: detaches from the channel and the spool, puts the
  // input back where the first pass began, and empties the spool for a new first pass.
  void abandon();

  // Output passes: startPass puts the input back where the first pass began and has every
  // block checked; the caller then runs the first-pass filter over input().
  void startPass();
  InputChannel& input() { return *in_; }
  const SpoolSettings& settings() const { return settings_; }

  // The identity of the input, for comparing the output with it.
  const FileIdentity& identity() const { return identity_; }

  void blockRead(const unsigned char* data, std::size_t count, std::size_t wanted) override;

 private:
  enum class Mode { kOff, kRecording, kChecking };

  [[noreturn]] void failChanged();
  std::uint64_t nextRecord();

  Mode mode_ = Mode::kOff;
  InputChannel* in_ = nullptr;
  SpoolFile* spool_ = nullptr;
  SpoolSettings settings_;
  FileIdentity identity_;
  long start_ = 0;
  std::uint64_t length_ = 0;  // bytes the first pass read
  const unsigned char* records_ = nullptr;
  std::size_t recordsLeft_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_RUN_INPUT_REPLAY_H_
