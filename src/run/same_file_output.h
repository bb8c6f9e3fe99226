#ifndef GLIFON_RUN_SAME_FILE_OUTPUT_H_
#define GLIFON_RUN_SAME_FILE_OUTPUT_H_

// An output that names the file the input was read from (glifon letter.txt letter.txt). Written
// in place, a failure part-way (a full disk) would leave the user's only copy cut short, the
// whole text being left only in the spool, which goes with the process. So the text is written
// to a new file beside it, which takes the old file's place only once it is complete and
// closed. Where no new file can be made there, the output is written in place as before.

#include <cstdio>
#include <string>

namespace glifon {

class SameFileOutput {
 public:
  SameFileOutput() = default;
  SameFileOutput(const SameFileOutput&) = delete;
  SameFileOutput& operator=(const SameFileOutput&) = delete;
  // Removes a new file that was never put in place: the run ended with a failure.
  ~SameFileOutput();

  // Tells, while the input stream is open, whether outputPath (null: none) names its file.
  void noteInput(std::FILE* input, const char* outputPath);
  // When the output names the input's file and a new file can be made beside it, opens that
  // one for writing; otherwise null, and the output is to be opened in place.
  std::FILE* open(const char* path);
  // Once the new file's stream is closed, puts it in the old file's place. True when done or
  // when there was nothing to do; false with errno set when it cannot be put in place.
  bool commit();

 private:
  bool sameFile_ = false;
  std::string newPath_;
  std::string targetPath_;
};

}  // namespace glifon

#endif  // GLIFON_RUN_SAME_FILE_OUTPUT_H_
