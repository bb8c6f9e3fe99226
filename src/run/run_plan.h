#ifndef GLIFON_RUN_RUN_PLAN_H_
#define GLIFON_RUN_RUN_PLAN_H_

// Where the text goes and how the input may be read, decided once, with the input open and
// before the first pass, from what the paths name at that moment.
//
// The program promises that the whole input is read before the output is touched. Reading
// a large input file a second time (input_replay.h) keeps that promise only while the output
// cannot be the input; whether two paths reach one file cannot always be told (two views of
// one directory tree, such as a bind mount or a network share, give one file two identities).
// So the second reading is used only when the output is standard output (compared with the
// input separately) or a path that names no existing regular file; every other input is
// copied into the spool. And an existing regular file is never written in place before its
// complete new text exists in another file (file_rewrite.h).

#include <cstdio>

#include "cli/options.h"

namespace glifon {

enum class OutputTarget {
  kClipboard,
  kStandardOutput,
  kNewFile,       // a path that names no existing regular file: created or emptied as "wb"
  kExistingFile,  // an existing regular file that is not the input's
  kInputFile,     // the input's own file, by whatever name
};

struct RunPlan {
  OutputTarget output = OutputTarget::kStandardOutput;
  bool mayReadInputAgain = false;
};

// input: the open input stream, or null for the clipboard.
RunPlan planRun(const Options& options, std::FILE* input);

}  // namespace glifon

#endif  // GLIFON_RUN_RUN_PLAN_H_
