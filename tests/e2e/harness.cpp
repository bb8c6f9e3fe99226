/*
 * Runs the program under test as a child process and hands its output, error text and exit status
 * back to the tests. Calls pass through run, which puts standard input in a file in the test's
 * scratch directory, forks, redirects the child's descriptors, executes the program and reads the
 * captured files once it has ended. Environment variables, with built-in defaults, choose the
 * program, a launcher to put before it and the target platform. The scratch directory and the test
 * it belongs to are shared state: scratchDir sets them on a test's first call, and a gtest
 * listener uses them to clean up.
 */
#include "e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace e2e {
namespace {

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // A variable set to the empty string counts as unset, so an empty GLIFON_LAUNCHER means no
  // launcher.
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The added slash makes the loop store the last part too. Empty parts and "." are dropped, so
  // "/a/./b//c" gives a, b, c; ".." is kept as an ordinary part.
  for (char c : path + "/") {
    if (c != '/') {
      part += c;
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
      part.clear();
    } else {
      part.clear();
    }
  }
  return parts;
}

std::string currentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr
                         ? std::string(info->test_suite_name()) + "." + info->name()
                         : std::string("outside");
  // Parameterized tests have slashes in their names. Replacing them keeps the name a single
  // directory component: "Suite/Case.Name/0" becomes "Suite_Case.Name_0".
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

// In the child: a pipe whose read end is returned, fed with the bytes of the file at path by
// a process of its own, which ends when the file is written or the reader has gone.
int feedThroughPipe(const std::string& path) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t feeder = fork();
  if (feeder < 0) return -1;
  if (feeder == 0) {
    // While the feeder held a read end itself, a write to a full pipe would block for good after
    // the program had gone.
    close(ends[0]);
    const int from = open(path.c_str(), O_RDONLY);
    char block[65536];
    ssize_t got = 0;
    while (from >= 0 && (got = read(from, block, sizeof block)) > 0) {
      // A pipe may take only part of a block, so the rest is offered again from where the last
      // write stopped.
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = write(ends[1], block + done, static_cast<std::size_t>(got - done));
        if (put <= 0) _exit(0);
        done += put;
      }
    }
    _exit(0);
  }
  // The program is executed in this process, so a write end left open here would keep it from ever
  // seeing the end of its input.
  close(ends[1]);
  return ends[0];
}

}  // namespace

std::string programPath() { return envOr("GLIFON_PROGRAM", GLIFON_DEFAULT_PROGRAM); }

std::string seamProgramPath() {
  if (!envOr("GLIFON_PROGRAM", "").empty()) return std::string();
  return GLIFON_SEAM_PROGRAM;
}

std::string shellCommand() {
  std::string command;
  for (const std::string& word : splitWords(envOr("GLIFON_LAUNCHER", ""))) command += word + " ";
  return command + "'" + programPath() + "'";
}

std::string targetPlatform() { return envOr("GLIFON_TARGET_PLATFORM", GLIFON_DEFAULT_PLATFORM); }

bool slashStartsOptions() { return targetPlatform() != "posix"; }

bool hasClipboard() {
  const std::string platform = targetPlatform();
  return platform == "nt" || platform == "os2";
}

bool hasDesktopClipboard() { return targetPlatform() == "posix"; }

std::string arg(const std::string& path, const std::string& workDir) {
  if (!slashStartsOptions() || path.empty() || path[0] != '/') return path;
  const std::vector<std::string> to = splitPath(path);
  const std::vector<std::string> from = splitPath(workDir.empty() ? scratchDir() : workDir);
  // Only the text of the paths is compared; symbolic links are not resolved. From /tmp/b/c to
  // /tmp/a/in one part is common, so two "../" and then "a/in" give "../../a/in".
  std::size_t common = 0;
  while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
  std::string relative;
  for (std::size_t i = common; i < from.size(); ++i) relative += "../";
  for (std::size_t i = common; i < to.size(); ++i) relative += to[i] + "/";
  // Both paths name the same directory, and there is no trailing slash to remove.
  if (relative.empty()) return ".";
  relative.pop_back();
  return relative;
}

bool consoleTextMode() { return envOr("GLIFON_CONSOLE_TEXT_MODE", "0") == "1"; }

std::string onConsole(const std::string& text) {
  if (!consoleTextMode()) return text;
  std::string converted;
  for (char c : text) {
    // A CR already before the LF is not looked at, so CR LF becomes CR CR LF, as a text mode
    // stream writes it.
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

std::string samplePath(const std::string& name) {
  return std::string(GLIFON_SAMPLES_DIR) + "/" + name;
}

std::string testTextPath(const std::string& name) {
  return std::string(GLIFON_TEST_TEXTS_DIR) + "/" + name;
}

// The scratch directory of the test that made one last, and the test's name.
std::string& scratchTest() {
  static std::string test;
  return test;
}
std::string& scratchPath() {
  static std::string path;
  return path;
}

// Removes a test's scratch directory once it has ended without failing; a failed test's
// stays for a look.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    // Must change the name just as currentTestName does, or the comparison below fails for
    // parameterized tests. The comparison keeps a passing test that made no scratch directory from
    // removing the one an earlier failed test left.
    std::string expected = name;
    for (char& c : expected) {
      if (c == '/') c = '_';
    }
    if (!info.result()->Failed() && scratchTest() == expected && !scratchPath().empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(scratchPath(), ignored);
    }
  }
};

const bool kCleanerInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
  return true;
}();

std::string scratchDir() {
  // References, so that the assignments below also update what ScratchCleaner reads.
  std::string& lastTest = scratchTest();
  std::string& dir = scratchPath();
  const std::string test = currentTestName();
  if (test != lastTest) {
    lastTest = test;
    const std::string base = envOr("TEST_TMPDIR", "/tmp");
    dir = base + "/glifon-e2e-" + std::to_string(getpid()) + "-" + test;
    // An earlier process with the same id may have left this directory, and mkdir fails on one
    // that exists.
    std::system(("rm -rf '" + dir + "'").c_str());
    if (mkdir(dir.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir);
  }
  return dir;
}

std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path = scratchDir() + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  text << in.rdbuf();
  return text.str();
}

void expectRun(const Case& c) {
  std::string label;
  for (const std::string& a : c.args) label += "[" + a + "] ";
  SCOPED_TRACE(label);
  const Result r = run(c.args, c.input);
  // These checks are not fatal, so one run reports every mismatch among the three.
  EXPECT_EQ(r.out, onConsole(c.out));
  EXPECT_EQ(r.err, onConsole(c.err));
  EXPECT_EQ(r.status, c.status);
}

Result run(const Invocation& invocation) {
  const std::string dir = scratchDir();
  const std::string inPath = dir + "/.stdin";
  const std::string outPath = dir + "/.stdout";
  const std::string errPath = dir + "/.stderr";
  {
    // The inner block closes the stream, so all the bytes are in the file before the child opens
    // it.
    std::ofstream in(inPath, std::ios::binary);
    in.write(invocation.input.data(), static_cast<std::streamsize>(invocation.input.size()));
  }

  std::vector<std::string> argv;
  if (!invocation.asUser.empty()) {
    const struct passwd* user = getpwnam(invocation.asUser.c_str());
    if (user == nullptr) throw std::runtime_error("no user " + invocation.asUser);
    argv = {"setpriv", "--reuid=" + std::to_string(user->pw_uid),
            "--regid=" + std::to_string(user->pw_gid), "--clear-groups"};
  }
  // The order matters: setpriv runs the launcher, which runs the program, which gets the
  // arguments.
  for (const std::string& word : splitWords(envOr("GLIFON_LAUNCHER", ""))) argv.push_back(word);
  argv.push_back(invocation.program.empty() ? programPath() : invocation.program);
  argv.insert(argv.end(), invocation.args.begin(), invocation.args.end());

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in =
        invocation.inputThroughPipe ? feedThroughPipe(inPath) : open(inPath.c_str(), O_RDONLY);
    // Output goes to files, not pipes, so the parent can wait for the end without draining
    // anything, however much is written. They are opened before setpriv changes the user, hence
    // with the caller's rights.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit leaves the child without running the test process's exit handlers or flushing its
    // copied buffers. As in a shell, 126 marks a failed setup and 127 a failed exec.
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    // Comes after the redirections, which would otherwise open these descriptors again.
    for (const int fd : invocation.closedDescriptors) close(fd);
    const std::string workDir = invocation.workDir.empty() ? dir : invocation.workDir;
    if (chdir(workDir.c_str()) != 0) _exit(126);
    if (invocation.fileSizeLimit != 0) {
      // An ignored signal stays ignored across exec, so the choice made here reaches the program.
      // The limit also covers the captured output files.
      signal(SIGXFSZ, invocation.keepSizeSignal ? SIG_DFL : SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(invocation.fileSizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Unsetting comes first, so a name given in both lists ends up set.
    for (const std::string& name : invocation.unsetEnv) unsetenv(name.c_str());
    for (const auto& [name, value] : invocation.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> raw;
    // The pointers borrow from argv's strings, which must stay unchanged until execvp.
    for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  Result result;
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  // A program ended by signal 9 gives 137, as a shell reports it.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string writeAt(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::string> directoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list.
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
