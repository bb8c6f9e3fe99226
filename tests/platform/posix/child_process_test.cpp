// Child processes: what goes in and out, exit statuses and signals, descriptors and
// environment, and the cases that would hang or end a careless caller.

#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/scratch_dir.h"

namespace glifon {
namespace {

namespace fs = std::filesystem;

ChildCommand shell(const std::string& script) {
  ChildCommand command;
  command.program = "/bin/sh";
  command.arguments = {"sh", "-c", script};
  command.environment = {"PATH=/usr/bin:/bin"};
  return command;
}

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string everyByteTwice() {
  std::string bytes;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

std::string repeated(char c, std::size_t count) { return std::string(count, c); }

TEST(ChildProcessTest, StreamsStatusesAndSignals) {
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* name;
    std::string script;
    std::optional<std::string> input;
    std::string out;
    std::string err;
    bool exited;
    int status;  // exit status, or the signal
  } cases[] = {
      {"output", "printf 'abc'", std::nullopt, "abc", "", true, 0},
      {"errors and status", "printf 'bad\\n' >&2; exit 3", std::nullopt, "", "bad\n", true, 3},
      {"signal", "kill -9 $$", std::nullopt, "", "", false, SIGKILL},
      {"no input is /dev/null", "cat", std::nullopt, "", "", true, 0},
      {"every byte through", "cat", everyByteTwice(), everyByteTwice(), "", true, 0},
      {"empty input", "cat; echo end", std::string(), "end\n", "", true, 0},
      // A child that never reads its large input: EPIPE here, never SIGPIPE.
      {"input not read", "exit 5", big, "", "", true, 5},
      {"input read in part", "head -c 10", big, repeated('x', 10), "", true, 0},
      // Much on standard error before reading anything, then the input back: a caller
      // that wrote all input first, or read one stream to its end first, would stall.
      {"both streams full",
       "head -c 1048576 /dev/zero | tr '\\000' e >&2; cat; head -c 300000 /dev/zero | tr "
       "'\\000' f >&2",
       big, big, repeated('e', 1 << 20) + repeated('f', 300000), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildCommand command = shell(c.script);
    command.input = c.input;
    ChildOutcome outcome = runChild(command);
    EXPECT_EQ(outcome.startError, 0);
    EXPECT_EQ(outcome.exited, c.exited);
    if (c.exited) {
      EXPECT_EQ(outcome.exitStatus, c.status);
    } else {
      EXPECT_EQ(outcome.signal, c.status);
    }
    EXPECT_TRUE(outcome.output == c.out) << outcome.output.size() << " bytes out";
    EXPECT_TRUE(outcome.errors == c.err) << outcome.errors.size() << " bytes on errors";
  }
}

TEST(ChildProcessTest, SigpipeLeavesNoTrace) {
  ChildCommand command = shell("exit 0");
  command.input = std::string(4 << 20, 'y');
  for (int round = 0; round < 3; ++round) {
    ChildOutcome outcome = runChild(command);
    EXPECT_TRUE(outcome.exited);
  }
  sigset_t pending, mask;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
}

TEST(ChildProcessTest, StatusComesBackWhenSigchldIsIgnored) {
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &saved), 0);
  ChildOutcome outcome = runChild(shell("exit 7"));
  struct sigaction after {};
  sigaction(SIGCHLD, &saved, &after);
  EXPECT_EQ(outcome.startError, 0);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 7);
  EXPECT_EQ(after.sa_handler, SIG_IGN);  // the caller's setting is back
}

TEST(ChildProcessTest, ExactlyTheGivenEnvironment) {
  ChildCommand command;
  command.program = "/usr/bin/env";
  command.arguments = {"env"};
  command.environment = {"A=1", "B=two words=3", "C="};
  ChildOutcome outcome = runChild(command);
  EXPECT_EQ(outcome.output, "A=1\nB=two words=3\nC=\n");
}

TEST(ChildProcessTest, CalledByTheGivenName) {
  ChildCommand command;
  command.program = "/bin/sh";
  command.arguments = {"called-so", "-c", "head -c 10 /proc/$$/cmdline"};
  ChildOutcome outcome = runChild(command);
  EXPECT_EQ(outcome.output, std::string("called-so\0", 10));
}

TEST(ChildProcessTest, NoOtherDescriptorReachesTheChild) {
  ScratchDir dir("glifon-child");
  fs::path marker = dir.path() / "held-open-by-the-caller";
  // Not close-on-exec, once among the low numbers and once above those the child uses.
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  int high = ::fcntl(fd, F_DUPFD, 40);
  ASSERT_GE(high, 40);
  // The shell's own descriptors, listed while it waits for ls (which is not its last command).
  ChildOutcome outcome = runChild(shell("ls /proc/$$/fd; :"));
  ::close(fd);
  ::close(high);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.output, "0\n1\n2\n");
}

TEST(ChildProcessTest, DiscardedOutputIsDevNullAndABackgroundProcessDoesNotHoldUs) {
  ScratchDir dir("glifon-child");
  fs::path log = dir.path() / "log";
  fs::path pidFile = dir.path() / "pid";
  // The stand-in leaves a process in the background with its standard streams, as a
  // clipboard tool leaves its holder; with captured output this call would wait for it.
  ChildCommand command =
      shell("cat > '" + (dir.path() / "in").string() +
            "'; streams=$(readlink /proc/$$/fd/1 /proc/$$/fd/2); echo \"$streams\" > '" +
            log.string() + "'; sleep 1000 & echo $! > '" + pidFile.string() + "'");
  command.input = "held text";
  command.captureOutput = false;
  ChildOutcome outcome = runChild(command);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(readWhole(log), "/dev/null\n/dev/null\n");
  EXPECT_EQ(readWhole(dir.path() / "in"), "held text");
  pid_t holder = static_cast<pid_t>(std::atol(readWhole(pidFile).c_str()));
  ASSERT_GT(holder, 0);
  EXPECT_EQ(::kill(holder, SIGTERM), 0);
}

TEST(ChildProcessTest, StartFailuresGiveTheErrorNumber) {
  ScratchDir dir("glifon-child");
  fs::path plain = dir.path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {(dir.path() / "missing").string(), ENOENT},
      {plain.string(), EACCES},
      {dir.path().string(), EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ChildCommand command;
    command.program = c.path;
    command.arguments = {"name"};
    command.input = "unread";
    ChildOutcome outcome = runChild(command);
    EXPECT_EQ(outcome.startError, c.error);
    EXPECT_FALSE(outcome.exited);
  }
}

TEST(ChildProcessTest, FindProgramLooksOnPathAsExecDoes) {
  ScratchDir dir("glifon-child");
  fs::path first = dir.path() / "first";
  fs::path second = dir.path() / "second";
  fs::create_directories(first);
  fs::create_directories(second);
  auto make = [](const fs::path& path, unsigned mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  };
  make(first / "tool", 0755);
  make(second / "tool", 0755);
  make(first / "plain", 0644);
  make(second / "plain", 0755);
  fs::create_directories(first / "dir");
  make(second / "dir", 0755);
  make(second / "only", 0755);
  const std::string both = first.string() + ":" + second.string();
  struct Case {
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> found;
  } cases[] = {
      {"tool", both, (first / "tool").string()},
      {"plain", both, (second / "plain").string()},  // not executable in the first
      {"dir", both, (second / "dir").string()},      // a directory is no program
      {"only", both, (second / "only").string()},
      {"only", first.string(), std::nullopt},
      {"absent", both, std::nullopt},
      {"tool", "", std::nullopt},  // the current directory, which has no such program
      {(first / "tool").string(), std::string("/nowhere"), (first / "tool").string()},
      {(first / "plain").string(), both, std::nullopt},
      {"", both, std::nullopt},
      {"sh", std::nullopt, std::string("/bin/sh")},  // unset PATH: the system's default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.path.value_or("(unset)"));
    std::optional<std::string> found = findProgram(c.name, c.path);
    if (c.name == "sh" && found) {
      EXPECT_EQ(fs::canonical(*found), fs::canonical("/bin/sh"));
    } else {
      EXPECT_EQ(found, c.found);
    }
  }
}

}  // namespace
}  // namespace glifon
