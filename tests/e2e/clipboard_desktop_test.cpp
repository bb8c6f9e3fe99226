// The posix build's clipboard: the desktop's CLIPBOARD selection, whose UTF-8 text -c mends
// and hands back.
//
// The X11 cases run the program against a private Xvfb (e2e/posix/x11_clipboard.h): the text
// is put on the CLIPBOARD with xclip, the program runs, and the text is read back with a
// separate xclip (or xsel) after the program has exited, so the new text must be held by
// what the program left behind. Every process the cases start carries the session's marker,
// and the session ends them all, with its Xvfb, when the case is over.
//
// Wayland cannot be had on this machine: those cases put stand-in wl-paste and wl-copy shell
// scripts on PATH, which keep "the clipboard" in a file and log how they were called.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/posix/x11_clipboard.h"

namespace {

namespace x11 = e2e::x11;

const char kNoPage[] = "-c takes the clipboard's UTF-8 text; no page can be named\n";
const char kNoDisplay[] = "No clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set\n";
const char kNoTool[] = "No clipboard tool: install wl-clipboard or xclip\n";

const char kMojibake[] = "РџСЂРёРІРµС‚, РјРёСЂ!";
const char kLatin1[] = "Ïðèâåò, ìèð!";
const char kHello[] = "Привет, мир!";
const char kMojibakeReport[] = "input utf-8 read as windows-1251, output utf-8\n";
const char kLatin1Report[] = "input windows-1251 read as latin-1, output utf-8\n";
const char kUtf8Report[] = "input utf-8, output utf-8\n";
const char kAsciiReport[] = "input ascii, output utf-8\n";

std::string label(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += "[" + a + "] ";
  return text;
}

std::string makeScript(const std::string& name, const std::string& body) {
  const std::string path = e2e::writeFile(name, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// The full path of a program on PATH; empty when there is none.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (true) {
    const std::size_t end = directories.find(':', start);
    const std::string directory = directories.substr(start, end - start);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) return std::string();
    start = end + 1;
  }
}

// A directory of the scratch directory, made when missing.
std::string scratchSubdir(const std::string& name) {
  const std::string path = e2e::scratchDir() + "/" + name;
  ::mkdir(path.c_str(), 0755);
  return path;
}

class DesktopClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::hasDesktopClipboard()) GTEST_SKIP() << "this build's clipboard is not a desktop's";
    if (!x11::haveXclip()) GTEST_SKIP() << "xclip is not installed";
    std::string why;
    session_ = x11::XSession::start(&why);
    if (!session_) GTEST_SKIP() << why;
  }

  // The program under test in the session: its environment, with changes.
  e2e::Invocation invocation(std::vector<std::string> args,
                             const std::map<std::string, std::string>& changed = {},
                             const std::vector<std::string>& unset = {}) const {
    e2e::Invocation run;
    run.args = std::move(args);
    for (const std::string& variable : session_->environment()) {
      const std::size_t equals = variable.find('=');
      run.env[variable.substr(0, equals)] = variable.substr(equals + 1);
    }
    run.unsetEnv = {"WAYLAND_DISPLAY"};
    for (const auto& [name, value] : changed) run.env[name] = value;
    for (const std::string& name : unset) {
      run.env.erase(name);
      run.unsetEnv.push_back(name);
    }
    return run;
  }
  e2e::Result run(std::vector<std::string> args,
                  const std::map<std::string, std::string>& changed = {},
                  const std::vector<std::string>& unset = {}) const {
    return e2e::run(invocation(std::move(args), changed, unset));
  }

  void set(const std::optional<std::string>& text) const {
    if (text) x11::setClipboard(*session_, *text);
  }
  std::optional<std::string> text() const { return x11::clipboardText(*session_); }

  std::unique_ptr<x11::XSession> session_;
};

struct ClipboardCase {
  std::vector<std::string> args;
  std::optional<std::string> before;  // none: nothing on the clipboard
  std::optional<std::string> after;
  std::string err;
  int status;
};

TEST_F(DesktopClipboard, MangledTextIsMendedAndHeldAfterTheProgramEnds) {
  const ClipboardCase cases[] = {
      {{"-c"}, std::string(kMojibake), std::string(kHello), kMojibakeReport, 0},
      {{"-c"}, std::string(kLatin1), std::string(kHello), kLatin1Report, 0},
      // Line ends stay as they are, a lone CR included.
      {{"-c"},
       std::string(kMojibake) + "\r\nok\rend\n",
       std::string(kHello) + "\r\nok\rend\n",
       kMojibakeReport,
       0},
      // Right as it is: left as it is, with its first owner.
      {{"-c"}, std::string(kHello) + "\r\n", std::string(kHello) + "\r\n", kUtf8Report, 0},
      {{"-c"}, std::string("plain text"), std::string("plain text"), kAsciiReport, 0},
      // Empty: left so.
      {{"-c"}, std::string(), std::string(), kAsciiReport, 0},
      // a is off with c, as on the other builds: one reading, no separator lines.
      {{"-c", "-a"}, std::string(kMojibake), std::string(kHello), kMojibakeReport, 0},
      {{"-ac"}, std::string(kMojibake), std::string(kHello), kMojibakeReport, 0},
      {{"--detect=model", "-c"}, std::string(kLatin1), std::string(kHello), kLatin1Report, 0},
      // Quoted-printable escapes are decoded first.
      {{"-cq"},
       std::string("=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82, =D0=BC=D0=B8=D1=80!"),
       std::string(kHello),
       kUtf8Report,
       0},
      // The first path ends the scan: the file is not read, and neither is the -k after it.
      {{"-c", "no-such-file", "-k"}, std::string(kMojibake), std::string(kHello),
       kMojibakeReport, 0},
  };
  for (const ClipboardCase& c : cases) {
    SCOPED_TRACE(label(c.args) + (c.before ? *c.before : "(nothing)"));
    set(c.before);
    const e2e::Result r = run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(text(), c.after);
  }
}

// Nothing copied at all (a session that has just started): as an empty text, left so.
TEST_F(DesktopClipboard, NothingCopiedIsLeftSo) {
  ASSERT_EQ(text(), std::nullopt);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-c"}, {"-c", "--detect=frequency"}}) {
    SCOPED_TRACE(label(args));
    const e2e::Result r = run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, args.size() == 1 ? kAsciiReport : "input cp866->cp866, output utf-8\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text(), std::nullopt);
  }
}

TEST_F(DesktopClipboard, TheLetterFrequencyRatingWhenAskedFor) {
  // A text long enough for the rating: the sample in cp1251, shown through Latin-1.
  const std::string cp1251 = e2e::readFile(e2e::samplePath("note.cp1251"));
  const std::string utf8 = e2e::readFile(e2e::samplePath("note.utf8"));
  std::string shown;
  for (const char c : cp1251) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      shown.push_back(c);
    } else {
      shown.push_back(static_cast<char>(0xC0 | (b >> 6)));
      shown.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  set(shown);
  e2e::Result r = run({"-c", "--detect=frequency"});
  EXPECT_EQ(r.err, "input cp1251->cp866, output utf-8\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(text(), utf8);
  // Russian in UTF-8 is no 8-bit text: the rating leaves it as it is.
  r = run({"-c", "--detect=frequency"});
  EXPECT_EQ(r.err, kUtf8Report);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(text(), utf8);
}

TEST_F(DesktopClipboard, ATransfileTranslatesTheClipboardBytes) {
  const std::string table = e2e::writeFile("table.tab", "ab\nxy\n");
  set(std::string("abc ") + kHello);
  const e2e::Result r = run({"-c", "-t", table});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(text(), std::string("xyc ") + kHello);
}

TEST_F(DesktopClipboard, ErrorsLeaveTheClipboardAsItWas) {
  // A stand-in xclip that reads with the real one and fails to write.
  const std::string xclip = onPath("xclip");
  const std::string failing = scratchSubdir("failing-xclip");
  makeScript("failing-xclip/xclip", "for a in \"$@\"; do [ \"$a\" = -o ] && exec '" + xclip +
                                        "' \"$@\"; done\ncat >/dev/null\nexit 3\n");
  const char* path = std::getenv("PATH");
  const std::string realPath = path != nullptr ? path : "/usr/bin:/bin";
  const std::string empty = scratchSubdir("empty");
  const std::string other = ":" + std::to_string(std::stoi(session_->display().substr(1)) + 500);

  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> changed;
    std::vector<std::string> unset;
    std::string err;
  } cases[] = {
      // Any page named, in any place before the first path.
      {{"-c", "-k"}, {}, {}, kNoPage},
      {{"-Kc"}, {}, {}, kNoPage},
      {{"-c", "-D"}, {}, {}, kNoPage},
      {{"-wc", "--detect=frequency"}, {}, {}, kNoPage},
      {{"-c", "-t", e2e::writeFile("t.tab", "a\nb\n"), "-i"}, {}, {}, kNoPage},
      // A listing only lists: with -c it would mend the clipboard instead.
      {{"--list", "-c"}, {}, {}, "glifon: -c can not be used with --list\n"},
      {{"-c"}, {}, {"DISPLAY"}, kNoDisplay},
      {{"-c"}, {{"DISPLAY", ""}}, {}, kNoDisplay},
      {{"-c"}, {{"PATH", empty}}, {}, kNoTool},
      // The reading tool's own message.
      {{"-c"}, {{"DISPLAY", other}}, {}, "xclip: Error: Can't open display: " + other + "\n"},
      // The writing tool's status.
      {{"-c"},
       {{"PATH", failing + ":" + realPath}},
       {},
       "xclip failed with status 3\n"},
      {{"--detect=fast", "-c"}, {}, {}, "Unknown detector \"fast\"\nKnown detectors: frequency, model\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(label(c.args));
    set(std::string(kMojibake));
    const e2e::Result r = run(c.args, c.changed, c.unset);
    EXPECT_EQ(r.out, "");
    // A failure of the writing tool comes after the report line.
    const std::string report = c.err.rfind("xclip failed", 0) == 0 ? kMojibakeReport : "";
    EXPECT_EQ(r.err, report + c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(text(), std::string(kMojibake));
  }
}

TEST_F(DesktopClipboard, AnotherProgramPastesTheNewText) {
  set(std::string(kMojibake));
  ASSERT_EQ(run({"-c"}).status, 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(text(), std::string(kHello));
  e2e::Invocation paste = invocation({"--clipboard", "--output"});
  paste.program = "xsel";
  const e2e::Result pasted = e2e::run(paste);
  if (pasted.status == 127) GTEST_SKIP() << "xsel is not installed";
  EXPECT_EQ(pasted.status, 0);
  EXPECT_EQ(pasted.out, kHello);
}

TEST_F(DesktopClipboard, XselWhenThereIsNoXclip) {
  const std::string only = scratchSubdir("only-xsel");
  const std::string xsel = onPath("xsel");
  if (xsel.empty()) GTEST_SKIP() << "xsel is not installed";
  ASSERT_EQ(::symlink(xsel.c_str(), (only + "/xsel").c_str()), 0);
  set(std::string(kLatin1));
  const e2e::Result r = run({"-c"}, {{"PATH", only}});
  EXPECT_EQ(r.err, kLatin1Report);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(text(), std::string(kHello));
}

// $(glifon -c) returns: the holder that keeps the new text does not keep the program's
// standard output or standard error. The shell's timeout only stops a stuck case from holding
// up the others; it measures nothing.
TEST_F(DesktopClipboard, CommandSubstitutionReturns) {
  set(std::string(kMojibake));
  e2e::Invocation substitution = invocation(
      {"-k", "5", "120", "sh", "-c", "out=$(\"$0\" -c 2>&1); printf '%s|%s' \"$?\" \"$out\"",
       e2e::programPath()});
  substitution.program = "timeout";
  const e2e::Result r = e2e::run(substitution);
  EXPECT_EQ(r.status, 0);
  // The report line, which went to standard error, without its line end.
  EXPECT_EQ(r.out, "0|input utf-8 read as windows-1251, output utf-8");
  EXPECT_EQ(text(), std::string(kHello));
}

// Wayland: stand-in tools on PATH, the clipboard in a file.
class WaylandClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::hasDesktopClipboard()) GTEST_SKIP() << "this build's clipboard is not a desktop's";
    tools_ = scratchSubdir("wayland");
    clip_ = e2e::scratchDir() + "/clip";
    log_ = e2e::scratchDir() + "/log";
    // wl-paste: "No selection" with status 1 when nothing is copied, as the real one.
    makeScript("wayland/wl-paste",
               "echo \"wl-paste $*\" >>\"$WL_LOG\"\n"
               "[ -n \"$WL_PASTE_FAILS\" ] && { echo \"$WL_PASTE_FAILS\" >&2; exit 1; }\n"
               "[ -f \"$WL_CLIP\" ] || { echo 'No selection' >&2; exit 1; }\n"
               "cat \"$WL_CLIP\"\n");
    // wl-copy: where its standard output and error go, then the text it is given.
    makeScript("wayland/wl-copy",
               "echo \"wl-copy $* >$(readlink /proc/$$/fd/1) 2>$(readlink /proc/$$/fd/2)\""
               " >>\"$WL_LOG\"\n"
               "[ -n \"$WL_COPY_SIGNALS_PARENT\" ] && kill -TERM $PPID\n"
               "cat >\"$WL_CLIP.new\" || exit 1\n"
               "[ -n \"$WL_COPY_FAILS\" ] && exit 1\n"
               "mv \"$WL_CLIP.new\" \"$WL_CLIP\"\n");
  }

  e2e::Result run(std::vector<std::string> args,
                  const std::map<std::string, std::string>& changed = {}) const {
    e2e::Invocation run;
    run.args = std::move(args);
    const char* path = std::getenv("PATH");
    run.env = {{"WAYLAND_DISPLAY", "wayland-glifon-test"},
               {"PATH", tools_ + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
               {"WL_CLIP", clip_},
               {"WL_LOG", log_}};
    run.unsetEnv = {"DISPLAY", "WL_PASTE_FAILS", "WL_COPY_FAILS", "WL_COPY_SIGNALS_PARENT"};
    for (const auto& [name, value] : changed) run.env[name] = value;
    return e2e::run(run);
  }
  void set(const std::optional<std::string>& text) const {
    std::remove(clip_.c_str());
    std::remove(log_.c_str());
    if (text) e2e::writeFile("clip", *text);
  }
  std::optional<std::string> text() const {
    if (::access(clip_.c_str(), F_OK) != 0) return std::nullopt;
    return e2e::readFile(clip_);
  }
  std::string log() const { return e2e::readFile(log_); }

  std::string tools_, clip_, log_;
};

const char kPasteCall[] = "wl-paste -n --type text/plain;charset=utf-8\n";
const char kCopyCall[] = "wl-copy --type text/plain;charset=utf-8 >/dev/null 2>/dev/null\n";

TEST_F(WaylandClipboard, TheTextGoesBothWaysThroughWlClipboard) {
  const struct {
    std::optional<std::string> before;
    std::optional<std::string> after;
    std::string err;
    std::string calls;
  } cases[] = {
      // The new text is read back once wl-copy has ended, to see that its holder serves it.
      {std::string(kMojibake) + "\n", std::string(kHello) + "\n", kMojibakeReport,
       std::string(kPasteCall) + kCopyCall + kPasteCall},
      {std::string(kLatin1), std::string(kHello), kLatin1Report,
       std::string(kPasteCall) + kCopyCall + kPasteCall},
      {std::string(kHello), std::string(kHello), kUtf8Report, kPasteCall},
      {std::string(), std::string(), kAsciiReport, kPasteCall},
      {std::nullopt, std::nullopt, kAsciiReport, kPasteCall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before ? *c.before : "(nothing)");
    set(c.before);
    const e2e::Result r = run({"-c"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(log(), c.calls);
  }
}

TEST_F(WaylandClipboard, FailingToolsLeaveTheClipboardAsItWas) {
  set(std::string(kMojibake));
  e2e::Result r = run({"-c"}, {{"WL_PASTE_FAILS", "Failed to connect to a Wayland server"}});
  EXPECT_EQ(r.err, "wl-paste: Failed to connect to a Wayland server\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(text(), std::string(kMojibake));
  EXPECT_EQ(log(), kPasteCall);

  set(std::string(kMojibake));
  r = run({"-c"}, {{"WL_COPY_FAILS", "1"}});
  EXPECT_EQ(r.err, std::string(kMojibakeReport) + "wl-copy failed with status 1\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(text(), std::string(kMojibake));

  // Without a WAYLAND_DISPLAY and a DISPLAY there is no clipboard to ask.
  set(std::string(kMojibake));
  r = run({"-c"}, {{"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.err, kNoDisplay);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(log(), "");
}

// An interrupt while the text goes to the writing tool waits until the tool has all of it: the
// clipboard gets the whole new text, never a part, and then the run ends by the signal.
TEST_F(WaylandClipboard, AnInterruptWaitsForTheWholeText) {
  std::string mangled, mended;
  while (mended.size() < (1u << 20)) {
    mangled += std::string(kMojibake) + "\n";
    mended += std::string(kHello) + "\n";
  }
  set(mangled);
  const e2e::Result r = run({"-c"}, {{"WL_COPY_SIGNALS_PARENT", "1"}});
  EXPECT_EQ(r.status, 128 + 15);
  EXPECT_EQ(r.err, kMojibakeReport);
  const std::optional<std::string> after = text();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size(), mended.size());
  EXPECT_TRUE(*after == mended);
}

}  // namespace
