#include "platform/jobs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace glifon {
namespace {

struct Collected {
  std::vector<std::size_t> order;
  std::vector<JobOutcome> outcomes;
};

Collected runAll(std::size_t count, unsigned width, const Job& job) {
  Collected got;
  runJobs(
      count, width, job,
      [&](std::size_t index, const JobOutcome& outcome) {
        got.order.push_back(index);
        got.outcomes.push_back(outcome);
      },
      [](std::size_t) {});
  return got;
}

// The outcomes come back in job order whatever order the jobs end in, each from a process of
// its own, with lines longer than a pipe holds.
TEST(Jobs, OutcomesInJobOrder) {
  const pid_t self = getpid();
  for (unsigned width : {1u, 3u, 16u}) {
    SCOPED_TRACE(width);
    const Collected got = runAll(40, width, [&](std::size_t index) {
      // Later jobs end first where several run at once.
      if (index % 4 == 0) usleep(static_cast<useconds_t>((40 - index) * 200));
      JobOutcome outcome;
      outcome.status = static_cast<int>(index % 3);
      outcome.messages = "job " + std::to_string(index) + (getpid() != self ? " child\n" : "\n");
      if (index == 7) outcome.messages += std::string(300 * 1024, 'x') + "\n";
      // Standard output's share comes back apart from the lines for the user.
      if (index % 5 == 0) outcome.output = "out " + std::to_string(index) + "\n";
      if (index == 10) outcome.output = std::string(200 * 1024, 'y');
      return outcome;
    });
    ASSERT_EQ(got.order.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
      EXPECT_EQ(got.order[i], i);
      EXPECT_EQ(got.outcomes[i].status, static_cast<int>(i % 3));
      EXPECT_EQ(got.outcomes[i].signal, 0);
      std::string expected = "job " + std::to_string(i) + " child\n";
      if (i == 7) expected += std::string(300 * 1024, 'x') + "\n";
      EXPECT_EQ(got.outcomes[i].messages, expected);
      const std::string output = i == 10 ? std::string(200 * 1024, 'y')
                                 : i % 5 == 0 ? "out " + std::to_string(i) + "\n"
                                              : std::string();
      EXPECT_EQ(got.outcomes[i].output, output);
    }
  }
}

// A job whose process dies is reported with its signal, and the others go on.
TEST(Jobs, AJobThatDies) {
  const Collected got = runAll(5, 2, [](std::size_t index) {
    if (index == 2) raise(SIGKILL);
    JobOutcome outcome;
    outcome.messages = "ok\n";
    return outcome;
  });
  ASSERT_EQ(got.outcomes.size(), 5u);
  EXPECT_EQ(got.outcomes[2].status, 1);
  EXPECT_EQ(got.outcomes[2].signal, SIGKILL);
  for (std::size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ(got.outcomes[i].messages, "ok\n");
}

// SIGTERM sent to the runner alone reaches every running job, and the runner then ends by it.
TEST(Jobs, AnInterruptOfTheRunnerReachesEveryJob) {
  int pids[2];
  ASSERT_EQ(pipe(pids), 0);
  const pid_t runner = fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    close(pids[0]);
    runJobs(
        3, 3,
        [&](std::size_t) {
          const pid_t self = getpid();
          if (write(pids[1], &self, sizeof self) != sizeof self) _exit(3);
          for (;;) pause();  // until a signal ends it
          return JobOutcome{};
        },
        [](std::size_t, const JobOutcome&) {}, [](std::size_t) {});
    _exit(0);  // not reached: the interrupt ends the runner
  }
  close(pids[1]);
  std::vector<pid_t> jobs;
  for (int i = 0; i < 3; ++i) {
    pid_t pid = 0;
    ASSERT_EQ(read(pids[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    jobs.push_back(pid);
  }
  close(pids[0]);
  kill(runner, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(runner, &status, 0), runner);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The runner waited for each job before it ended, so none is left running.
  for (pid_t pid : jobs) EXPECT_NE(kill(pid, 0), 0) << pid;
}

TEST(Jobs, NoJobs) {
  const Collected got = runAll(0, 4, [](std::size_t) { return JobOutcome{}; });
  EXPECT_TRUE(got.order.empty());
  EXPECT_GE(processorCount(), 1u);
}

}  // namespace
}  // namespace glifon
