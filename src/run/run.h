#ifndef GLIFON_RUN_RUN_H_
#define GLIFON_RUN_RUN_H_

#include "base/messages.h"
#include "cli/options.h"
#include "platform/standard_descriptors.h"

namespace glifon {

// One whole run of the program. Returns the exit status of a completed run; a run that ends
// early throws its Failure (base/failure.h). Lines for the user that are no failure go to
// messages as they happen. A run leaves nothing behind that changes the next one, so it may
// be repeated in one process.
int runProgram(int argc, char** argv, Messages& messages);

// The run after the command line is read, for one input and one output as the options name
// them (inputPath, outputPath); with inPlace the input's own file, left untouched when its
// text would not change, and kept as its path followed by backupSuffix when set. The same
// returns and failures as runProgram.
int runConversion(const Options& options, const StandardDescriptors& descriptors,
                  Messages& messages);

}  // namespace glifon

#endif  // GLIFON_RUN_RUN_H_
