#ifndef GLIFON_PLATFORM_TEST_SEAM_H_
#define GLIFON_PLATFORM_TEST_SEAM_H_

// Named points of a run at which a test build of the program can be made to stop, and a
// file-identity answer it can be made to give, so that the end-to-end cases reach the
// moments that matter (an interrupt while the output is half written, a second view of one
// file that looks like another file) without timed signals or special file systems.
//
// The program that users run links test_seam_none.cpp, where none of this does anything.
// The test build (glifon-test-seams) links test_seam_env.cpp, which reads
//   GLIFON_TEST_INTERRUPT=point[:signal]  point: spool-done, half-output, copy-over;
//                                         signal: INT (default), TERM, HUP or KILL
//   GLIFON_TEST_IDENTITY=different        two names of one file are taken for two files
//   GLIFON_TEST_UNNAMED_FILES=off         unfinished files are named from the start, as on
//                                         file systems without unnamed files
//   GLIFON_TEST_RESERVE_SPACE=off         no room is reserved before a copy over an old
//                                         file, as on file systems that cannot reserve it
//   GLIFON_TEST_PROGRESS=at-once          a batch's count of files done shows from the first
//                                         file on, not only once the batch has taken a second

namespace glifon {

enum class SeamPoint {
  kSpoolDone,          // the whole input is read, the output not yet opened
  kHalfOutputWritten,  // half the text's length has gone into the output's file
  kCopyOverBegun,      // the first part of a complete copy is written over the original
};

// Whether this build has the seams at all (the run only then marks the halfway point).
bool seamsActive();
// Raises the signal a test asked for, if it asked for this point.
void reachSeamPoint(SeamPoint point);
// Whether a test asked for every two files to be taken as different.
bool seamIdentitiesDiffer();
// Whether a test asked for no unnamed files.
bool seamUnnamedFilesOff();
// Whether a test asked for no space reservation.
bool seamSpaceReservationOff();
// Whether a test asked for a batch's count of files done at once.
bool seamProgressAtOnce();

}  // namespace glifon

#endif  // GLIFON_PLATFORM_TEST_SEAM_H_
