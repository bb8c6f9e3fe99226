#include "e2e/posix/terminal_run.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace terminal {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The names of the locale variables in this process's environment.
std::vector<std::string> localeVariables() {
  std::vector<std::string> names = {"LANG", "LANGUAGE", "LC_ALL"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.compare(0, 3, "LC_") == 0) names.push_back(text.substr(0, text.find('=')));
  }
  return names;
}

// A descriptor closed when it goes out of scope, so that a failure leaks none.
struct Descriptor {
  int fd;
  explicit Descriptor(int d) : fd(d) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void reset() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string readAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  return text;
}

}  // namespace

Result run(const Invocation& invocation) {
  if (invocation.argv.empty()) throw std::runtime_error("no program to run");
  const Descriptor master(posix_openpt(O_RDWR | O_NOCTTY));
  if (master.fd < 0) fail("posix_openpt");
  char name[256];
  if (grantpt(master.fd) != 0 || unlockpt(master.fd) != 0 ||
      ptsname_r(master.fd, name, sizeof name) != 0)
    fail("the pseudo-terminal's other end");
  Descriptor slave(open(name, O_RDWR | O_NOCTTY));
  if (slave.fd < 0) fail(std::string("open ") + name);
  struct termios mode;
  if (tcgetattr(slave.fd, &mode) != 0) fail("tcgetattr");
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONLRET);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  if (invocation.inputOnTerminal) mode.c_lflag |= ICANON;
  if (tcsetattr(slave.fd, TCSANOW, &mode) != 0) fail("tcsetattr");
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  ioctl(slave.fd, TIOCSWINSZ, &size);

  const File in(std::tmpfile());
  const File err(std::tmpfile());
  if (in == nullptr || err == nullptr) fail("tmpfile");
  if (std::fwrite(invocation.input.data(), 1, invocation.input.size(), in.get()) !=
          invocation.input.size() ||
      std::fflush(in.get()) != 0)
    fail("writing standard input");
  std::rewind(in.get());

  std::vector<std::string> unset = invocation.unsetEnv;
  if (!invocation.keepLocale) {
    const std::vector<std::string> names = localeVariables();
    unset.insert(unset.end(), names.begin(), names.end());
  }
  std::vector<char*> argv;
  for (const std::string& word : invocation.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    setsid();
    ioctl(slave.fd, TIOCSCTTY, 0);
    const int input = invocation.inputOnTerminal ? slave.fd : fileno(in.get());
    const int error = invocation.errorOnTerminal ? slave.fd : fileno(err.get());
    if (dup2(input, 0) < 0 || dup2(slave.fd, 1) < 0 || dup2(error, 2) < 0) _exit(126);
    close(master.fd);
    close(slave.fd);
    if (!invocation.workDir.empty() && chdir(invocation.workDir.c_str()) != 0) _exit(126);
    for (const std::string& variable : unset) unsetenv(variable.c_str());
    for (const auto& [variable, value] : invocation.env) setenv(variable.c_str(), value.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // Only the program holds the terminal's end now: when it has ended (and any process it left
  // holding the terminal), reading gives what is left and then fails with EIO.
  slave.reset();
  if (invocation.inputOnTerminal) {
    // Typed ahead: the terminal holds it until the program reads. An end of file ends a
    // line that has no line end, and a second one then ends the input.
    std::string typed = invocation.input;
    typed += mode.c_cc[VEOF];
    if (!invocation.input.empty() && invocation.input.back() != '\n') typed += mode.c_cc[VEOF];
    if (write(master.fd, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
      fail("typing into the terminal");
  }
  Result result;
  char block[4096];
  for (;;) {
    const ssize_t got = read(master.fd, block, sizeof block);
    if (got > 0) {
      result.out.append(block, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the other end is closed
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.err = readAll(err.get());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace terminal
}  // namespace e2e
