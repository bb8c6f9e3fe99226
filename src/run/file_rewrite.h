#ifndef GLIFON_RUN_FILE_REWRITE_H_
#define GLIFON_RUN_FILE_REWRITE_H_

// Writing a text into a file that exists already, so that the file holds its old text or
// the complete new one at every moment: when the run fails, the disk fills, or the run is
// interrupted.
//
// - The input's own file (glifon letter.txt letter.txt) gets a new file beside it, which
//   takes the old one's place by rename once complete and closed. The new file is unnamed
//   while it is written where the system allows, and is removed on an interrupt otherwise.
// - Where that would change the file as the user sees it, or cannot be done, the complete
//   text is written first into a file of its own in the temporary directory, and then copied
//   over the old file's contents: so for a file with more than one name (a new file would
//   part them), one whose directory takes no new file or is sticky and not the user's, one
//   whose owner and group a new file cannot get, and when the rename is refused. Every other
//   existing regular file is written this way too: it may be the input after all under a
//   name that cannot be told from another file's, and it keeps its names and owner.
// - While the complete copy is being copied over, the old file is no longer whole. If that
//   fails or is interrupted, the copy is kept and its name given: "The converted text is
//   in %s". The room a longer text needs is reserved before the first byte is copied where
//   the file system allows, so a disk too full for it fails the run with the old file whole
//   and no copy kept.

#include <cstdio>
#include <string>

#include "platform/rewrite_steps.h"
#include "run/run_plan.h"

namespace glifon {

class FileRewrite {
 public:
  FileRewrite() = default;
  FileRewrite(const FileRewrite&) = delete;
  FileRewrite& operator=(const FileRewrite&) = delete;
  // Removes an unfinished file: the run ended with a failure.
  ~FileRewrite();

  enum class OpenFailure { kNone, kOutput, kTemporary };
  // Opens the stream the text of the existing file at path goes to (target kInputFile or
  // kExistingFile). Null with errno set on failure, and *failure says whether the output
  // could not be written ("Error creating output file") or the temporary file not made.
  std::FILE* start(const char* path, OutputTarget target, OpenFailure* failure);

  // Once the stream is closed, puts the text in place. false with errno set when it could
  // not be; *kept is then the path of the complete copy left for the user, or empty.
  bool commit(std::string* kept);

  // Before commit, once the stream is closed: whether the new text is the old one byte for
  // byte, so that the file may be left as it is (abandon).
  bool unchanged() const;
  // Removes the new text; the file stays as it was.
  void abandon();
  // Before commit: keeps a copy of the old file at backup. false with errno set; the new
  // text is then still pending.
  bool backUp(const std::string& backup);

 private:
  bool copyOverOriginal(int targetFd, std::string* kept);

  PendingFile pending_;
  std::string original_;  // the path of the file whose text is replaced
  bool beside_ = false;
  std::string target_;  // beside: the resolved path the new file replaces
  int targetFd_ = -1;   // staged: the original, open for copying over
  bool open_ = false;
};

}  // namespace glifon

#endif  // GLIFON_RUN_FILE_REWRITE_H_
