// Jobs as child processes made by fork. Each child runs its job, writes its status byte and
// its lines for the user into a pipe, and ends with _exit, so that nothing this process
// buffered or registered runs twice. This process reads every pipe through one poll loop and
// hands the outcomes on in job order.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/interrupt_signals_posix.h"
#include "platform/jobs.h"

namespace glifon {
namespace {

constexpr std::size_t kMaxChildren = 1024;

// The running children, for the signal handler: 0 marks a free slot.
std::atomic<pid_t> children[kMaxChildren];

extern "C" void passOnInterrupt(int signal) {
  for (std::atomic<pid_t>& child : children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, signal);
  }
  // Each removes its unfinished file and ends; only then does this process end.
  for (std::atomic<pid_t>& child : children) {
    const pid_t pid = child.load();
    if (pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  endBySignal(signal);
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

struct Running {
  std::size_t index = 0;
  pid_t pid = -1;
  int fd = -1;
  std::size_t slot = 0;
  std::string received;
};

}  // namespace

unsigned processorCount() {
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

void runJobs(std::size_t count, unsigned width, const Job& job, const JobDone& done,
             const JobTick& tick) {
  if (width == 0) width = 1;
  if (width > kMaxChildren) width = kMaxChildren;
  // The interrupt handlers this process had: the children get them back.
  struct sigaction previous[3];
  struct sigaction pass;
  std::memset(&pass, 0, sizeof pass);
  pass.sa_handler = passOnInterrupt;
  pass.sa_mask = interruptSignalSet();
  bool installed[3] = {};
  for (int k = 0; k < 3; ++k) {
    sigaction(kInterruptSignals[k], nullptr, &previous[k]);
    if (previous[k].sa_handler == SIG_IGN) continue;
    sigaction(kInterruptSignals[k], &pass, nullptr);
    installed[k] = true;
  }

  std::vector<Running> running;
  std::map<std::size_t, JobOutcome> finished;  // ended, waiting for an earlier one
  std::vector<bool> slotUsed(width, false);
  std::size_t next = 0;
  std::size_t handedOn = 0;
  std::size_t ended = 0;

  auto start = [&](std::size_t index) {
    Running child;
    child.index = index;
    int fds[2];
    std::fflush(nullptr);  // nothing buffered here may be written twice
    if (pipe(fds) != 0) {
      finished[index].status = 1;
      finished[index].messages = "Can not start a job: " + std::string(std::strerror(errno)) + "\n";
      ++ended;
      return;
    }
    std::size_t slot = 0;
    while (slotUsed[slot]) ++slot;
    const sigset_t set = interruptSignalSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    const pid_t pid = fork();
    if (pid == 0) {
      for (int k = 0; k < 3; ++k) {
        if (installed[k]) sigaction(kInterruptSignals[k], &previous[k], nullptr);
      }
      sigprocmask(SIG_SETMASK, &old, nullptr);
      close(fds[0]);
      for (const Running& other : running) close(other.fd);
      JobOutcome outcome;
      try {
        outcome = job(index);
      } catch (...) {
        // Nothing may unwind into this process's own code from here.
        outcome = JobOutcome{};
        outcome.status = 1;
        outcome.messages = "The job ended by an error of its own\n";
      }
      // The status byte, the output's length in 8 bytes, the output, the messages.
      char head[9];
      head[0] = static_cast<char>(outcome.status & 0xff);
      std::uint64_t length = outcome.output.size();
      for (int b = 1; b <= 8; ++b, length >>= 8) head[b] = static_cast<char>(length & 0xff);
      const bool ok = writeAll(fds[1], head, sizeof head) &&
                      writeAll(fds[1], outcome.output.data(), outcome.output.size()) &&
                      writeAll(fds[1], outcome.messages.data(), outcome.messages.size());
      _exit(ok ? 0 : 1);
    }
    const int forkError = errno;
    if (pid > 0) children[slot].store(pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      finished[index].status = 1;
      finished[index].messages =
          "Can not start a job: " + std::string(std::strerror(forkError)) + "\n";
      ++ended;
      return;
    }
    slotUsed[slot] = true;
    child.pid = pid;
    child.fd = fds[0];
    child.slot = slot;
    running.push_back(std::move(child));
  };

  auto finish = [&](std::size_t at) {
    Running child = std::move(running[at]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(at));
    close(child.fd);
    int wstatus = 0;
    while (waitpid(child.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    children[child.slot].store(0);
    slotUsed[child.slot] = false;
    JobOutcome outcome;
    const std::string& got = child.received;
    std::uint64_t length = 0;
    bool whole = got.size() >= 9;
    for (int b = 8; whole && b >= 1; --b) {
      length = (length << 8) | static_cast<unsigned char>(got[static_cast<std::size_t>(b)]);
    }
    whole = whole && length <= got.size() - 9;
    if (whole) {
      outcome.output = got.substr(9, static_cast<std::size_t>(length));
      outcome.messages = got.substr(9 + static_cast<std::size_t>(length));
    }
    if (whole && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) {
      outcome.status = static_cast<unsigned char>(got[0]);
    } else {
      // Ended before it could say how it went.
      outcome.status = 1;
      outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
    finished[child.index] = std::move(outcome);
    ++ended;
  };

  while (handedOn < count) {
    while (running.size() < width && next < count) start(next++);
    for (auto it = finished.find(handedOn); it != finished.end(); it = finished.find(handedOn)) {
      done(handedOn, it->second);
      finished.erase(it);
      ++handedOn;
    }
    if (running.empty()) continue;
    std::vector<pollfd> polls;
    for (const Running& child : running) polls.push_back({child.fd, POLLIN, 0});
    const int ready = poll(polls.data(), polls.size(), 200);
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t k = polls.size(); k-- > 0;) {
      if (polls[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(running[k].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0) {
        running[k].received.append(buffer, static_cast<std::size_t>(got));
      } else {
        finish(k);
      }
    }
    tick(ended);
  }
  for (int k = 0; k < 3; ++k) {
    if (installed[k]) sigaction(kInterruptSignals[k], &previous[k], nullptr);
  }
}

}  // namespace glifon
