// The desktop clipboard through its tools.
//
// Wayland cannot be had on this machine: the Wayland cases run stand-in wl-paste and wl-copy
// shell scripts put on PATH, which keep "the clipboard" in a file and log what they were
// given. The X11 cases run the real xclip (and xsel) against a private Xvfb, and check what
// the clipboard holds with a separate xclip call after the writing call has returned; they
// are skipped, with the reason, where Xvfb or xclip is missing.

#include "clipboard/desktop_clipboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/posix/x11_clipboard.h"
#include "platform/posix/scratch_dir.h"

namespace glifon {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoDisplay = "No clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set";
constexpr const char* kNoTool = "No clipboard tool: install wl-clipboard or xclip";
constexpr const char* kUtf8Type = "text/plain;charset=utf-8";

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void writeScript(const fs::path& path, const std::string& body) {
  writeWhole(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// Plain Russian, UTF-8 mojibake of it, and a CR LF line end: bytes the tools must pass on
// unchanged.
const std::string kRussian = "Привет, мир!\r\nЁлки — ёжики\n";
const std::string kMojibake = "Ð\x9FÑ\x80Ð¸Ð²ÐµÑ\x82";

std::string largeText() {
  std::string text;
  while (text.size() < (1u << 20)) text += kRussian;
  return text;
}

DesktopEnvironment environmentWith(std::vector<std::string> variables) {
  DesktopEnvironment environment;
  environment.variables = std::move(variables);
  return environment;
}

TEST(DesktopEnvironmentTest, GetSetUnset) {
  DesktopEnvironment environment = environmentWith({"DISPLAYX=no", "DISPLAY=:1", "EMPTY="});
  EXPECT_EQ(environment.get("DISPLAY"), std::optional<std::string>(":1"));
  EXPECT_EQ(environment.get("EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(environment.get("DISP"), std::nullopt);
  environment.set("DISPLAY", ":2=x");
  EXPECT_EQ(environment.get("DISPLAY"), std::optional<std::string>(":2=x"));
  environment.unset("DISPLAY");
  EXPECT_EQ(environment.get("DISPLAY"), std::nullopt);
  EXPECT_EQ(environment.get("DISPLAYX"), std::optional<std::string>("no"));
  EXPECT_EQ(environment.variables.size(), 2u);
}

TEST(DesktopEnvironmentTest, CurrentIsThisProcesssEnvironment) {
  ::setenv("GLIFON_DESKTOP_TEST_VALUE", "a b=c", 1);
  EXPECT_EQ(DesktopEnvironment::current().get("GLIFON_DESKTOP_TEST_VALUE"),
            std::optional<std::string>("a b=c"));
  ::unsetenv("GLIFON_DESKTOP_TEST_VALUE");
}

TEST(FindDesktopClipboardTest, ChoosesByDisplayAndToolsOnPath) {
  ScratchDir dir("glifon-clip");
  struct Case {
    const char* name;
    std::vector<std::string> variables;  // besides PATH
    std::vector<std::string> tools;      // put on PATH; "-name": a file that is not executable
    std::optional<DesktopClipboardKind> kind;
    std::string message;  // when no kind
  } cases[] = {
      {"no display", {}, {"wl-paste", "wl-copy", "xclip", "xsel"}, std::nullopt, kNoDisplay},
      {"empty displays",
       {"WAYLAND_DISPLAY=", "DISPLAY="},
       {"wl-paste", "wl-copy", "xclip"},
       std::nullopt,
       kNoDisplay},
      {"wayland",
       {"WAYLAND_DISPLAY=wayland-0"},
       {"wl-paste", "wl-copy", "xclip"},
       DesktopClipboardKind::kWayland,
       ""},
      {"wayland before x11",
       {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"},
       {"wl-paste", "wl-copy", "xclip", "xsel"},
       DesktopClipboardKind::kWayland,
       ""},
      {"wayland, half of wl-clipboard",
       {"WAYLAND_DISPLAY=wayland-0"},
       {"wl-paste", "xclip"},
       std::nullopt,
       kNoTool},
      {"wayland without wl-clipboard, xwayland there",
       {"WAYLAND_DISPLAY=wayland-0", "DISPLAY=:0"},
       {"wl-copy", "xclip"},
       DesktopClipboardKind::kXclip,
       ""},
      {"x11 without tools, wl-clipboard there",
       {"DISPLAY=:0"},
       {"wl-paste", "wl-copy"},
       std::nullopt,
       kNoTool},
      {"x11", {"DISPLAY=:0"}, {"xclip", "xsel"}, DesktopClipboardKind::kXclip, ""},
      {"x11, xsel only", {"DISPLAY=:0"}, {"xsel"}, DesktopClipboardKind::kXsel, ""},
      {"x11, xclip not executable",
       {"DISPLAY=:0"},
       {"-xclip", "xsel"},
       DesktopClipboardKind::kXsel,
       ""},
      {"x11, nothing", {"DISPLAY=:0"}, {}, std::nullopt, kNoTool},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path bin = dir.path() / std::to_string(number++);
    fs::create_directories(bin);
    for (const std::string& tool : c.tools) {
      if (tool[0] == '-') {
        writeWhole(bin / tool.substr(1), "#!/bin/sh\n");
      } else {
        writeScript(bin / tool, "exit 0\n");
      }
    }
    std::vector<std::string> variables = c.variables;
    variables.push_back("PATH=" + bin.string());
    DesktopClipboardResult<DesktopClipboardTools> found =
        findDesktopClipboard(environmentWith(variables));
    if (!c.kind) {
      ASSERT_FALSE(found.ok());
      EXPECT_EQ(found.failure().status, 1);
      EXPECT_EQ(found.failure().message, c.message);
      continue;
    }
    ASSERT_TRUE(found.ok()) << found.failure().message;
    const DesktopClipboardTools& tools = found.value();
    EXPECT_EQ(tools.kind, *c.kind);
    std::vector<std::string> read, write;
    switch (*c.kind) {
      case DesktopClipboardKind::kWayland:
        read = {(bin / "wl-paste").string(), "-n", "--type", kUtf8Type};
        write = {(bin / "wl-copy").string(), "--type", kUtf8Type};
        break;
      case DesktopClipboardKind::kXclip:
        read = {(bin / "xclip").string(), "-selection", "clipboard", "-t", "UTF8_STRING", "-o"};
        write = {(bin / "xclip").string(), "-selection", "clipboard", "-t", "UTF8_STRING", "-i"};
        break;
      case DesktopClipboardKind::kXsel:
        read = {(bin / "xsel").string(), "--clipboard", "--output"};
        write = {(bin / "xsel").string(), "--clipboard", "--input"};
        break;
    }
    EXPECT_EQ(tools.readCommand, read);
    EXPECT_EQ(tools.writeCommand, write);
  }
}

// Stand-in wl-paste and wl-copy in a directory of their own on PATH. wl-paste prints the
// file "clipboard" when it exists, else says "No selection" as wl-paste does; wl-copy
// replaces that file with its input. Both log their arguments and WAYLAND_DISPLAY; wl-copy
// also logs where its standard output and standard error go, and leaves a background
// process (as the real one leaves its holder) whose pid it adds to "holders".
class WaylandStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = dir_.path() / "bin";
    fs::create_directories(bin_);
    const std::string d = dir_.path().string();
    writeScript(bin_ / "wl-paste", "printf '%s|' \"$@\" \"$WAYLAND_DISPLAY\" > '" + d +
                                       "/paste-args'\n"
                                       "[ -f '" +
                                       d +
                                       "/clipboard' ] || { echo 'No selection' >&2; exit 1; }\n"
                                       "cat '" +
                                       d + "/clipboard'\n");
    writeScript(bin_ / "wl-copy", "printf '%s|' \"$@\" \"$WAYLAND_DISPLAY\" > '" + d +
                                      "/copy-args'\n"
                                      "streams=$(readlink /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                      "echo \"$streams\" > '" +
                                      d +
                                      "/copy-streams'\n"
                                      "cat > '" +
                                      d + "/clipboard.new' && mv '" + d + "/clipboard.new' '" + d +
                                      "/clipboard'\n"
                                      "sleep 1000 & echo $! >> '" +
                                      d + "/holders'\n");
    environment_ = DesktopEnvironment::current();
    environment_.set("WAYLAND_DISPLAY", "wayland-test");
    environment_.unset("DISPLAY");
    environment_.set("PATH", bin_.string() + ":/usr/bin:/bin");
  }
  void TearDown() override {
    std::istringstream holders(readWhole(dir_.path() / "holders"));
    for (long pid = 0; holders >> pid;) {
      if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
  }

  DesktopClipboardTools tools() {
    DesktopClipboardResult<DesktopClipboardTools> found = findDesktopClipboard(environment_);
    EXPECT_TRUE(found.ok());
    EXPECT_EQ(found.value().kind, DesktopClipboardKind::kWayland);
    return found.value();
  }
  void replaceTool(const char* name, const std::string& body) { writeScript(bin_ / name, body); }

  ScratchDir dir_{"glifon-clip"};
  fs::path bin_;
  DesktopEnvironment environment_;
};

TEST_F(WaylandStandInTest, RoundTripsTextsAsTheyAre) {
  DesktopClipboardTools wayland = tools();
  for (const std::string& text : {kRussian, kMojibake, largeText(), std::string()}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(writeDesktopClipboard(wayland, environment_, text), std::nullopt);
    EXPECT_TRUE(readWhole(dir_.path() / "clipboard") == text);
    DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(wayland, environment_);
    ASSERT_TRUE(read.ok()) << read.failure().message;
    EXPECT_TRUE(read.value().offered);
    EXPECT_TRUE(read.value().bytes == text);
  }
  EXPECT_EQ(readWhole(dir_.path() / "paste-args"),
            "-n|--type|text/plain;charset=utf-8|wayland-test|");
  EXPECT_EQ(readWhole(dir_.path() / "copy-args"), "--type|text/plain;charset=utf-8|wayland-test|");
  // The holder inherits these: a caller reading our output must not wait for it.
  EXPECT_EQ(readWhole(dir_.path() / "copy-streams"), "/dev/null\n/dev/null\n");
}

TEST_F(WaylandStandInTest, NothingCopiedIsAnEmptyTextNotOffered) {
  DesktopClipboardTools wayland = tools();
  for (const char* said :
       {"No selection", "Nothing is copied", "No suitable type of content copied"}) {
    SCOPED_TRACE(said);
    replaceTool("wl-paste", std::string("echo '") + said + "' >&2; exit 1\n");
    DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(wayland, environment_);
    ASSERT_TRUE(read.ok()) << read.failure().message;
    EXPECT_FALSE(read.value().offered);
    EXPECT_EQ(read.value().bytes, "");
  }
}

TEST_F(WaylandStandInTest, AReaderThatFailsPassesItsMessageOn) {
  DesktopClipboardTools wayland = tools();
  struct Case {
    std::string script;
    std::string message;
  } cases[] = {
      {"echo 'Failed to connect to a Wayland server' >&2; exit 1",
       "wl-paste: Failed to connect to a Wayland server"},
      {"printf 'first\\nsecond\\r\\n\\n' >&2; exit 1", "wl-paste: first\nsecond"},
      {"echo 'wl-paste: already named' >&2; exit 1", "wl-paste: already named"},
      {"exit 2", "wl-paste failed with status 2"},
      {"printf 'text'; exit 3", "wl-paste failed with status 3"},
      {"kill -9 $$", "wl-paste was ended by signal 9"},
      // Its words for nothing copied, but with another status, or more said: a failure.
      {"echo 'No selection' >&2; exit 2", "wl-paste: No selection"},
      {"printf 'No selection\\nand more\\n' >&2; exit 1", "wl-paste: No selection\nand more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    replaceTool("wl-paste", c.script + "\n");
    DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(wayland, environment_);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().status, 1);
    EXPECT_EQ(read.failure().message, c.message);
  }
}

TEST_F(WaylandStandInTest, AWriterThatFailsIsAFailure) {
  DesktopClipboardTools wayland = tools();
  struct Case {
    std::string script;
    std::string text;
    std::string message;
  } cases[] = {
      {"cat > /dev/null; echo 'Failed to copy' >&2; exit 4", kRussian,
       "wl-copy failed with status 4"},
      // Stops before reading a large text: no SIGPIPE for us, only its status.
      {"exit 1", largeText(), "wl-copy failed with status 1"},
      {"kill -15 $$", kRussian, "wl-copy was ended by signal 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    replaceTool("wl-copy", c.script + "\n");
    std::optional<DesktopClipboardFailure> failure =
        writeDesktopClipboard(wayland, environment_, c.text);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->status, 1);
    EXPECT_EQ(failure->message, c.message);
  }
}

TEST_F(WaylandStandInTest, AToolThatCannotBeStarted) {
  DesktopClipboardTools wayland = tools();
  fs::remove(bin_ / "wl-paste");
  DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(wayland, environment_);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().message, "Can not run wl-paste\nNo such file or directory");
  ::chmod((bin_ / "wl-copy").c_str(), 0644);
  std::optional<DesktopClipboardFailure> failure =
      writeDesktopClipboard(wayland, environment_, kRussian);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "Can not run wl-copy\nPermission denied");
}

// The words xclip and xsel use, through stand-ins of the same names.
TEST(X11StandInTest, WhatXclipAndXselSay) {
  ScratchDir dir("glifon-clip");
  struct Case {
    const char* tool;
    std::string script;
    bool ok;
    bool offered;
    std::string message;
  } cases[] = {
      {"xclip", "echo 'Error: target STRING not available' >&2; exit 1", true, false, ""},
      {"xclip", "echo 'Error: target UTF8_STRING not available' >&2; exit 1", true, false, ""},
      {"xclip", "echo \"Error: Can't open display: :9\" >&2; exit 1", false, false,
       "xclip: Error: Can't open display: :9"},
      {"xclip", "echo 'Error: target STRING not available' >&2; exit 2", false, false,
       "xclip: Error: target STRING not available"},
      // xsel cannot tell an empty clipboard from one that holds nothing.
      {"xsel", "exit 0", true, true, ""},
      {"xsel", "echo 'Error: target STRING not available' >&2; exit 1", false, false,
       "xsel: Error: target STRING not available"},
      {"xsel", "printf \"xsel: Can't open display: (null)\\n: Connection refused\\n\" >&2; exit 1",
       false, false, "xsel: Can't open display: (null)\n: Connection refused"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::path bin = dir.path() / std::to_string(number++);
    fs::create_directories(bin);
    writeScript(bin / c.tool, c.script + "\n");
    DesktopEnvironment environment = environmentWith({"DISPLAY=:9", "PATH=" + bin.string()});
    DesktopClipboardResult<DesktopClipboardTools> found = findDesktopClipboard(environment);
    ASSERT_TRUE(found.ok());
    DesktopClipboardResult<DesktopClipboardText> read =
        readDesktopClipboard(found.value(), environment);
    ASSERT_EQ(read.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(read.value().offered, c.offered);
      EXPECT_EQ(read.value().bytes, "");
    } else {
      EXPECT_EQ(read.failure().message, c.message);
    }
  }
}

// The real xclip and xsel on a private X server.
class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::x11::haveXclip()) GTEST_SKIP() << "xclip is not installed";
    std::string why;
    session_ = e2e::x11::XSession::start(&why);
    if (!session_) GTEST_SKIP() << why;
    environment_ = environmentWith(session_->environment());
  }

  // The tools with PATH holding only the one named (a link to the installed one), so that
  // the choice does not depend on what else is installed.
  DesktopClipboardTools toolsOnly(const char* name) {
    fs::path bin = dir_.path() / name;
    fs::create_directories(bin);
    for (const char* directory : {"/usr/local/bin", "/usr/bin", "/bin"}) {
      fs::path installed = fs::path(directory) / name;
      if (::access(installed.c_str(), X_OK) == 0) {
        fs::create_symlink(installed, bin / name);
        break;
      }
    }
    DesktopEnvironment environment = environment_;
    environment.set("PATH", bin.string());
    DesktopClipboardResult<DesktopClipboardTools> found = findDesktopClipboard(environment);
    if (!found.ok()) {
      ADD_FAILURE() << found.failure().message;
      return DesktopClipboardTools{};
    }
    return found.value();
  }

  std::unique_ptr<e2e::x11::XSession> session_;
  DesktopEnvironment environment_;
  ScratchDir dir_{"glifon-clip"};
};

TEST_F(X11ClipboardTest, UnownedClipboardIsAnEmptyTextNotOffered) {
  DesktopClipboardTools xclip = toolsOnly("xclip");
  ASSERT_EQ(xclip.kind, DesktopClipboardKind::kXclip);
  DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(xclip, environment_);
  ASSERT_TRUE(read.ok()) << read.failure().message;
  EXPECT_FALSE(read.value().offered);
  EXPECT_EQ(read.value().bytes, "");
  EXPECT_EQ(e2e::x11::clipboardText(*session_), std::nullopt);
}

TEST_F(X11ClipboardTest, ReadsWhatAnotherProgramCopied) {
  DesktopClipboardTools xclip = toolsOnly("xclip");
  for (const std::string& text : {kRussian, kMojibake, std::string()}) {
    SCOPED_TRACE(text);
    e2e::x11::setClipboard(*session_, text);
    DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(xclip, environment_);
    ASSERT_TRUE(read.ok()) << read.failure().message;
    EXPECT_TRUE(read.value().offered);
    EXPECT_EQ(read.value().bytes, text);
  }
}

TEST_F(X11ClipboardTest, WrittenTextOutlivesTheWriterAndRoundTrips) {
  DesktopClipboardTools xclip = toolsOnly("xclip");
  for (const std::string& text : {kRussian, kMojibake, largeText(), std::string()}) {
    SCOPED_TRACE(text.size());
    std::optional<DesktopClipboardFailure> failure =
        writeDesktopClipboard(xclip, environment_, text);
    ASSERT_EQ(failure, std::nullopt) << failure->message;
    // The writing call has returned and its xclip has exited; its holder serves the text.
    EXPECT_FALSE(session_->markedProcesses().empty());
    std::optional<std::string> pasted = e2e::x11::clipboardText(*session_);
    ASSERT_TRUE(pasted.has_value());
    EXPECT_TRUE(*pasted == text) << pasted->size() << " bytes pasted";
    DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(xclip, environment_);
    ASSERT_TRUE(read.ok()) << read.failure().message;
    EXPECT_TRUE(read.value().offered);
    EXPECT_TRUE(read.value().bytes == text);
  }
}

TEST_F(X11ClipboardTest, XselRoundTripsWithXclip) {
  if (::access("/usr/bin/xsel", X_OK) != 0 && ::access("/bin/xsel", X_OK) != 0 &&
      ::access("/usr/local/bin/xsel", X_OK) != 0) {
    GTEST_SKIP() << "xsel is not installed";
  }
  DesktopClipboardTools xsel = toolsOnly("xsel");
  ASSERT_EQ(xsel.kind, DesktopClipboardKind::kXsel);
  // xsel says nothing for a clipboard that nobody owns: an empty text.
  DesktopClipboardResult<DesktopClipboardText> empty = readDesktopClipboard(xsel, environment_);
  ASSERT_TRUE(empty.ok()) << empty.failure().message;
  EXPECT_EQ(empty.value().bytes, "");
  // A short text only: xsel 1.2.0 serves a large selection in increments, and a busy machine
  // now and then sees it cut short (xclip, which is chosen first, is tested with a large one).
  // Reading back through xsel fails now and then on a large one too, with "malloc error:
  // Cannot allocate memory" (a failure that is then passed on).
  ASSERT_EQ(writeDesktopClipboard(xsel, environment_, kRussian), std::nullopt);
  // xsel's holder may take the selection a moment after xsel itself has returned.
  std::optional<std::string> pasted;
  for (int attempt = 0; attempt < 100 && !pasted; ++attempt) {
    pasted = e2e::x11::clipboardText(*session_);
    if (!pasted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(pasted.has_value());
  EXPECT_EQ(*pasted, kRussian);
  e2e::x11::setClipboard(*session_, kMojibake);
  DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(xsel, environment_);
  ASSERT_TRUE(read.ok()) << read.failure().message;
  EXPECT_TRUE(read.value().offered);
  EXPECT_EQ(read.value().bytes, kMojibake);
}

TEST_F(X11ClipboardTest, ADisplayThatCannotBeOpened) {
  DesktopClipboardTools xclip = toolsOnly("xclip");
  DesktopEnvironment elsewhere = environment_;
  elsewhere.set("DISPLAY", ":64999");
  DesktopClipboardResult<DesktopClipboardText> read = readDesktopClipboard(xclip, elsewhere);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.failure().status, 1);
  EXPECT_EQ(read.failure().message, "xclip: Error: Can't open display: :64999");
  std::optional<DesktopClipboardFailure> failure =
      writeDesktopClipboard(xclip, elsewhere, kRussian);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->message, "xclip failed with status 1");
  // The clipboard of the display that works was not touched.
  EXPECT_EQ(e2e::x11::clipboardText(*session_), std::nullopt);
}

}  // namespace
}  // namespace glifon
