#ifndef GLIFON_RUN_RUN_H_
#define GLIFON_RUN_RUN_H_

namespace glifon {

// One whole run of the program. Returns the exit status of a completed run; a run that ends
// early throws ProcessExit after its message.
int runProgram(int argc, char** argv);

}  // namespace glifon

#endif  // GLIFON_RUN_RUN_H_
