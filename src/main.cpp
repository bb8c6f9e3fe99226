#include "run/process_exit.h"
#include "run/run.h"

int main(int argc, char** argv) {
  try {
    return glifon::runProgram(argc, argv);
  } catch (const glifon::ProcessExit& exit) {
    return exit.status;
  }
}
