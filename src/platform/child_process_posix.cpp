// Child processes on POSIX: fork and execve, pipes for the standard streams, one poll loop.
//
// Every descriptor made here is close-on-exec and numbered above 2, so that the child's
// dup2 calls onto 0, 1 and 2 never overwrite one another even when this process runs with a
// standard stream closed. The child then closes every other descriptor it inherited (such
// as the spool file), since a program that leaves a holder behind would otherwise keep them
// open for as long as the holder lives. Whether exec succeeded comes back through one more
// close-on-exec pipe: end of file means the program runs, four bytes are the error number.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/child_process.h"

namespace glifon {
namespace {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec copy of fd numbered 3 or higher; the original is closed. -1 on failure.
int aboveStandardStreams(int fd) {
  if (fd < 0) return -1;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int error = errno;
  ::close(fd);
  errno = error;
  return moved;
}

// Both ends of a new pipe, close-on-exec and above the standard streams. False on failure,
// with errno set.
bool makePipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  readEnd.reset(aboveStandardStreams(ends[0]));
  int error = errno;
  writeEnd.reset(aboveStandardStreams(ends[1]));
  if (!readEnd.valid()) {
    errno = error;
    return false;
  }
  return writeEnd.valid();
}

std::vector<char*> pointersTo(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Everything between fork and exec: only calls that are safe in the child of a fork.
[[noreturn]] void becomeChild(int inputFd, int outputFd, int errorsFd, int reportFd, int openMax,
                              const char* program, char* const* arguments,
                              char* const* environment) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Signals this program ignores for itself would stay ignored in the tool after exec.
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGXFSZ, SIG_DFL);

  int error = 0;
  if (::dup2(inputFd, 0) < 0 || ::dup2(outputFd, 1) < 0 || ::dup2(errorsFd, 2) < 0) {
    error = errno;
  }
  if (error == 0) {
    if (reportFd != 3) {
      reportFd = ::dup2(reportFd, 3);
      if (reportFd < 0 || ::fcntl(3, F_SETFD, FD_CLOEXEC) < 0) _exit(127);
    }
#if (defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))) || \
    defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    (void)openMax;
    ::closefrom(4);
#else
    for (int fd = 4; fd < openMax; ++fd) ::close(fd);
#endif
    ::execve(program, arguments, environment);
    error = errno;
  }
  const char* bytes = reinterpret_cast<const char*>(&error);
  std::size_t done = 0;
  while (done < sizeof error) {
    ssize_t n = ::write(reportFd, bytes + done, sizeof error - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  _exit(127);
}

// The highest descriptor number a child may have inherited, plus one.
int openDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < 1048576) {
    return static_cast<int>(limit.rlim_cur);
  }
  return 1048576;
}

// Blocks SIGPIPE for this thread while the pipes are fed, so that a child that stops
// reading gives EPIPE instead of ending this process. A SIGPIPE raised meanwhile is taken
// off again before the old mask comes back, unless one was already pending before.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &block, &saved_);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  ~SigpipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigemptyset(&pending);
      ::sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, SIGPIPE);
        int taken = 0;
        ::sigwait(&only, &taken);
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }

 private:
  sigset_t saved_{};
  bool wasPending_ = false;
};

// Gives SIGCHLD its default action while a child runs: a caller may have started this
// program with SIGCHLD ignored (the setting survives exec), and then the system reaps the
// child itself and waitpid cannot report its status.
class SigchldDefault {
 public:
  SigchldDefault() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    restore_ = ::sigaction(SIGCHLD, nullptr, &saved_) == 0 && saved_.sa_handler == SIG_IGN &&
               ::sigaction(SIGCHLD, &standard, nullptr) == 0;
  }
  SigchldDefault(const SigchldDefault&) = delete;
  SigchldDefault& operator=(const SigchldDefault&) = delete;
  ~SigchldDefault() {
    if (restore_) ::sigaction(SIGCHLD, &saved_, nullptr);
  }

 private:
  struct sigaction saved_ {};
  bool restore_ = false;
};

// Feeds the input and collects both outputs until every pipe is closed.
void exchange(Descriptor& inputEnd, const std::string& input, Descriptor& outputEnd,
              Descriptor& errorsEnd, ChildOutcome& outcome) {
  std::size_t written = 0;
  if (inputEnd.valid()) {
    if (input.empty()) {
      inputEnd.reset();
    } else {
      int flags = ::fcntl(inputEnd.get(), F_GETFL);
      ::fcntl(inputEnd.get(), F_SETFL, flags | O_NONBLOCK);
    }
  }
  char buffer[65536];
  while (inputEnd.valid() || outputEnd.valid() || errorsEnd.valid()) {
    pollfd fds[3];
    nfds_t count = 0;
    Descriptor* owners[3];
    std::string* sinks[3];
    if (inputEnd.valid()) {
      fds[count] = pollfd{inputEnd.get(), POLLOUT, 0};
      owners[count] = &inputEnd;
      sinks[count++] = nullptr;
    }
    if (outputEnd.valid()) {
      fds[count] = pollfd{outputEnd.get(), POLLIN, 0};
      owners[count] = &outputEnd;
      sinks[count++] = &outcome.output;
    }
    if (errorsEnd.valid()) {
      fds[count] = pollfd{errorsEnd.get(), POLLIN, 0};
      owners[count] = &errorsEnd;
      sinks[count++] = &outcome.errors;
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      // Nothing sensible is left to wait for; the child's status still tells its result.
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (sinks[i] == nullptr) {
        ssize_t n = ::write(fds[i].fd, input.data() + written, input.size() - written);
        if (n > 0) {
          written += static_cast<std::size_t>(n);
          if (written == input.size()) owners[i]->reset();
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
          owners[i]->reset();  // EPIPE: the child stopped reading; its status tells why
        }
      } else {
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
          owners[i]->reset();
        }
      }
    }
  }
}

}  // namespace

ChildOutcome runChild(const ChildCommand& command) {
  ChildOutcome outcome;
  if (command.program.empty() || command.arguments.empty()) {
    outcome.startError = EINVAL;
    return outcome;
  }
  std::vector<char*> arguments = pointersTo(command.arguments);
  std::vector<char*> environment = pointersTo(command.environment);

  Descriptor devNull(aboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
  Descriptor reportRead, reportWrite, inputRead, inputWrite, outputRead, outputWrite, errorsRead,
      errorsWrite;
  bool ready = devNull.valid() && makePipe(reportRead, reportWrite);
  if (ready && command.input) ready = makePipe(inputRead, inputWrite);
  if (ready && command.captureOutput) {
    ready = makePipe(outputRead, outputWrite) && makePipe(errorsRead, errorsWrite);
  }
  if (!ready) {
    outcome.startError = errno != 0 ? errno : EMFILE;
    return outcome;
  }
  int childInput = command.input ? inputRead.get() : devNull.get();
  int childOutput = command.captureOutput ? outputWrite.get() : devNull.get();
  int childErrors = command.captureOutput ? errorsWrite.get() : devNull.get();
  int openMax = openDescriptorLimit();

  SigchldDefault reapable;
  pid_t pid = ::fork();
  if (pid < 0) {
    outcome.startError = errno;
    return outcome;
  }
  if (pid == 0) {
    becomeChild(childInput, childOutput, childErrors, reportWrite.get(), openMax,
                command.program.c_str(), arguments.data(), environment.data());
  }

  reportWrite.reset();
  inputRead.reset();
  outputWrite.reset();
  errorsWrite.reset();
  devNull.reset();

  int execError = 0;
  std::size_t got = 0;
  char* errorBytes = reinterpret_cast<char*>(&execError);
  while (got < sizeof execError) {
    ssize_t n = ::read(reportRead.get(), errorBytes + got, sizeof execError - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  reportRead.reset();

  if (got == 0) {
    SigpipeGuard sigpipe;
    exchange(inputWrite, command.input ? *command.input : std::string(), outputRead, errorsRead,
             outcome);
  } else {
    inputWrite.reset();
    outputRead.reset();
    errorsRead.reset();
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.startError = errno;
      return outcome;
    }
  }
  if (got != 0) {
    outcome.startError = got == sizeof execError && execError != 0 ? execError : ENOEXEC;
    outcome.output.clear();
    outcome.errors.clear();
    return outcome;
  }
  if (WIFEXITED(status)) {
    outcome.exited = true;
    outcome.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

std::optional<std::string> findProgram(const std::string& name,
                                       const std::optional<std::string>& path) {
  auto runnable = [](const std::string& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(candidate.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (runnable(name)) return name;
    return std::nullopt;
  }
  std::string directories;
  if (path) {
    directories = *path;
  } else {
    std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size > 0) {
      std::string fallback(size, '\0');
      ::confstr(_CS_PATH, &fallback[0], size);
      fallback.resize(size - 1);
      directories = fallback;
    } else {
      directories = "/bin:/usr/bin";
    }
  }
  std::size_t start = 0;
  while (true) {
    std::size_t end = directories.find(':', start);
    std::string directory =
        directories.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
    if (runnable(candidate)) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace glifon
