#ifndef GLIFON_PLATFORM_JOBS_H_
#define GLIFON_PLATFORM_JOBS_H_

// Many files converted at once. Each job runs in a process of its own where the system has
// them, so that each has its own interrupt clean-up (interrupts.h) for the file it writes,
// its own descriptors and its own memory; the jobs hand back their status and their lines for
// the user, which the caller then gets in the order of the jobs, whatever order they end in.
//
// While jobs run, SIGINT, SIGTERM and SIGHUP (unless ignored) that reach only this process
// are passed on to every running job, which removes its unfinished file, and this process
// ends by the signal once they have ended. A terminal's interrupt reaches every job itself.
//
// Builds without processes run the jobs one after the other in this process.

#include <cstddef>
#include <functional>
#include <string>

namespace glifon {

struct JobOutcome {
  int status = 0;
  std::string messages;  // lines for the user, line ends included
  int signal = 0;        // the job's process ended by this signal (status is then 1)
  std::string output;    // what the job has for standard output
};

using Job = std::function<JobOutcome(std::size_t index)>;
// Called in this process for each job in index order, once it and every earlier one ended.
using JobDone = std::function<void(std::size_t index, const JobOutcome& outcome)>;
// Called now and then while jobs run (a few times a second) with the count of ended jobs.
using JobTick = std::function<void(std::size_t ended)>;

// Runs jobs 0..count-1, at most width at once.
void runJobs(std::size_t count, unsigned width, const Job& job, const JobDone& done,
             const JobTick& tick);

// The processors this process may run on; 1 where that cannot be told.
unsigned processorCount();

}  // namespace glifon

#endif  // GLIFON_PLATFORM_JOBS_H_
