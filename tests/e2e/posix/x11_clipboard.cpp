/*
 * Starts an Xvfb per session, learns its display number through a pipe, and runs xclip against
 * that display as a child process. The marker built at start goes into the environment given to
 * xclip, and the destructor later searches /proc for that same string to find processes to end.
 * Clipboard calls borrow the session, so it must outlive them. Writing is confirmed by reading:
 * setClipboard polls clipboardText until the bytes come back.
 */
#include "e2e/posix/x11_clipboard.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace x11 {
namespace {

constexpr const char* kMarkerName = "GLIFON_TEST_X_SESSION";

// The pointers lead into the strings of words, so the vector must stay alive and unchanged until
// the spawn call has used them. The closing null is the end mark that argv and envp need.
std::vector<char*> pointersTo(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(&word[0]);
  pointers.push_back(nullptr);
  return pointers;
}

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::stringstream in(directories);
  std::string directory;
  // An empty entry in PATH means the current directory, so "/usr/bin::/bin" also tries "./" plus
  // the name.
  while (std::getline(in, directory, ':')) {
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Reads to the end of the stream and not by file size, because files in /proc report a size of
// zero. A file that cannot be opened gives an empty string, which markedProcesses relies on when a
// process vanishes during the scan.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The process id separates test processes running side by side and the counter separates calls
// within one, giving names such as "/tmp/glifon-x11-1200-0-in". Only the name is made here; the
// caller creates and removes the file.
std::string scratchFile(const char* role) {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("TMPDIR");
  return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/glifon-x11-" +
         std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + role;
}

// out and err are filled only for a reading run; a writing run leaves them empty.
struct Ran {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs xclip with its standard streams on files; the holder it leaves keeps /dev/null.
Ran runXclip(const XSession& session, std::vector<std::string> arguments,
             const std::string* input) {
  std::string inPath = scratchFile("in");
  std::string outPath = scratchFile("out");
  std::string errPath = scratchFile("err");
  if (input != nullptr) {
    std::ofstream(inPath, std::ios::binary) << *input;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input != nullptr ? inPath.c_str() : "/dev/null",
                                   O_RDONLY, 0);
  // A writing xclip's holder inherits its output: /dev/null, so that nobody waits for it.
  posix_spawn_file_actions_addopen(&actions, 1, input != nullptr ? "/dev/null" : outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, input != nullptr ? "/dev/null" : errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  arguments.insert(arguments.begin(), "xclip");
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<std::string> variables = session.environment();
  std::vector<char*> envp = pointersTo(variables);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so spawned is kept and turned into text only
  // after the scratch files are removed.
  int spawned = posix_spawnp(&pid, "xclip", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Ran ran;
  if (spawned == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An xclip ended by SIGTERM (15) gives 143, which cannot be mistaken for its ordinary exit
    // status 1.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (input == nullptr) {
      ran.out = readWhole(outPath);
      ran.err = readWhole(errPath);
    }
  }
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  if (spawned != 0) throw std::runtime_error(std::string("xclip: ") + std::strerror(spawned));
  return ran;
}

}  // namespace

XSession::XSession(pid_t server, std::string display, std::string marker)
    : server_(server), display_(std::move(display)), marker_(std::move(marker)) {}

std::unique_ptr<XSession> XSession::start(std::string* why) {
  if (!onPath("Xvfb")) {
    *why = "Xvfb is not installed";
    return nullptr;
  }
  int ends[2];
  if (::pipe(ends) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  // Only the read end is marked close-on-exec, so Xvfb inherits the write end under the same
  // number that is passed here as text.
  std::string displayFd = std::to_string(ends[1]);
  std::vector<std::string> arguments = {"Xvfb", "-displayfd", displayFd, "-nolisten",
                                        "tcp",  "-screen",    "0",       "320x200x24"};
  std::vector<char*> argv = pointersTo(arguments);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    *why = std::string("Xvfb: ") + std::strerror(spawned);
    return nullptr;
  }
  // Xvfb writes the display number and a line end once it accepts connections.
  std::string number;
  char c = 0;
  // The parent has closed its write end, so an Xvfb that exits without writing gives end of file
  // here and leaves number empty, where otherwise this read would block forever.
  while (true) {
    ssize_t n = ::read(ends[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(ends[0]);
  if (number.empty()) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    *why = "Xvfb did not start";
    return nullptr;
  }
  // With test process 1200, server 1234 and display 3, the marker is
  // "GLIFON_TEST_X_SESSION=1200-1234-3".
  std::string marker = std::string(kMarkerName) + "=" + std::to_string(::getpid()) + "-" +
                       std::to_string(pid) + "-" + number;
  return std::unique_ptr<XSession>(new XSession(pid, ":" + number, marker));
}

XSession::~XSession() {
  // The holders first, while the display number is still this session's own.
  for (pid_t pid : markedProcesses()) ::kill(pid, SIGTERM);
  ::kill(server_, SIGTERM);
  while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> XSession::environment() const {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    // Inherited values are dropped before the session's own are appended, since a lookup in an
    // environment with duplicates would usually find the earlier one. rfind with position 0 tests
    // for a prefix only.
    if (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        variable.rfind(std::string(kMarkerName) + "=", 0) == 0) {
      continue;
    }
    variables.push_back(variable);
  }
  variables.push_back("DISPLAY=" + display_);
  variables.push_back(marker_);
  return variables;
}

std::vector<pid_t> XSession::markedProcesses() const {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Keeps only entries that are numbers throughout, so "self" is passed over, and leaves out
    // this process so that the destructor never signals it.
    if (end == entry->d_name || *end != '\0' || pid == ::getpid()) continue;
    std::string base = std::string("/proc/") + entry->d_name;
    std::string stat = readWhole(base + "/stat");
    // The stat line reads like "1234 (name) S ...". The name may itself contain a parenthesis, so
    // the last one is sought, and the state letter stands two characters after it.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    std::string variables = readWhole(base + "/environ");
    std::size_t start = 0;
    while (start < variables.size()) {
      std::size_t stop = variables.find('\0', start);
      if (stop == std::string::npos) stop = variables.size();
      // Entries in environ are separated by NUL bytes. The whole entry is compared, so a marker
      // ending in "-3" does not match one ending in "-31".
      if (variables.compare(start, stop - start, marker_) == 0) {
        found.push_back(static_cast<pid_t>(pid));
        break;
      }
      start = stop + 1;
    }
  }
  ::closedir(proc);
  return found;
}

bool haveXclip() { return onPath("xclip"); }

void setClipboard(const XSession& session, const std::string& bytes) {
  Ran ran = runXclip(session, {"-selection", "clipboard", "-t", "UTF8_STRING", "-i"}, &bytes);
  if (ran.status != 0) {
    throw std::runtime_error("xclip -i failed with status " + std::to_string(ran.status));
  }
  // xclip's holder sends its claim on the selection only once it runs, after xclip itself has
  // exited: until then the old owner answers. Wait for the holder, so that the test reads
  // what it set (a bound against a holder that never comes, not a measure of speed).
  for (int reading = 0; reading < 600; ++reading) {
    // An empty optional never equals bytes, so a clipboard without text just means another round.
    // The pauses add up to 30 seconds (600 times 50 ms), besides the time the xclip runs take.
    if (clipboardText(session) == bytes) return;
    ::usleep(50 * 1000);
  }
  throw std::runtime_error("xclip -i: the clipboard does not give the text that was set");
}

std::optional<std::string> clipboardText(const XSession& session) {
  Ran ran = runXclip(session, {"-selection", "clipboard", "-t", "UTF8_STRING", "-o"}, nullptr);
  if (ran.status == 0) return ran.out;
  // Status 1 alone could be another failure, so the message must also match before it counts as no
  // text.
  if (ran.status == 1 && ran.err.find(" not available") != std::string::npos) {
    return std::nullopt;
  }
  throw std::runtime_error("xclip -o failed with status " + std::to_string(ran.status) + ": " +
                           ran.err);
}

}  // namespace x11
}  // namespace e2e
