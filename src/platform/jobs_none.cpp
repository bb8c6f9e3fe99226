// No processes: the jobs run one after the other in this process.

#include "platform/jobs.h"

namespace glifon {

void runJobs(std::size_t count, unsigned, const Job& job, const JobDone& done,
             const JobTick& tick) {
  for (std::size_t i = 0; i < count; ++i) {
    const JobOutcome outcome = job(i);
    done(i, outcome);
    tick(i + 1);
  }
}

unsigned processorCount() { return 1; }

}  // namespace glifon
