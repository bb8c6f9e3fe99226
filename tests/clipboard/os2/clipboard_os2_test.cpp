// The OS/2 clipboard steps against the emulated OS/2 calls: the sequence of calls on success
// and on every failure, the process type switched and put back, and the clipboard's own text
// rewritten in place.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clipboard/clipboard_channel.h"
#include "os2emu_control.h"
#include "io/byte_channel.h"
#include "base/failure.h"
#include "run/whole_run.h"

namespace glifon {
namespace {

using Log = std::vector<std::string>;

// The calls that switch a text-mode process over and take the clipboard's text.
const Log kSwitchedAcquire = {
    "DosGetInfoBlocks type=2",
    "WinInitialize(0) type=3",
    "WinCreateMsgQueue(0x10, 0) type=3",
    "WinOpenClipbrd(0x10) type=3",
    "WinQueryClipbrdFmtInfo(0x10, 1) type=3",
    "WinQueryClipbrdData(0x10, 1) type=3",
};
// The reverse order of the acquiring calls: the clipboard closes first, then the queue (handle
// 0x20) goes, then the anchor block (0x10) that both depended on. The type is still 3 in the last
// entry, so it is put back only after WinTerminate.
const Log kSwitchedRelease = {
    "WinCloseClipbrd(0x10) type=3",
    "WinDestroyMsgQueue(0x20) type=3",
    "WinTerminate(0x10) type=3",
};

// The first log is taken by value, so appending to it leaves the shared constants as they are for
// the next test.
Log joined(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The clipboard's text as acquired, to be handed back unchanged.
std::vector<unsigned char> textOf(const ClipboardState& state) {
  const char* text = reinterpret_cast<const char*>(state.clipText);
  // The copy stops before the zero byte: for "abc" it holds 3 bytes while clipSize is 4. It has
  // its own storage, so it stays valid while the block is rewritten.
  return std::vector<unsigned char>(text, text + std::strlen(text));
}

class Os2Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The emulated state outlives a single test, and the last test leaves the clipboard open and
    // the type at 3. The reset gives an empty call log and process type 2, which the tests that
    // set no type rely on.
    os2emu::reset();
    // A value inherited from the shell that started the tests would otherwise carry into them.
    unsetenv("GLIFON_OS2_CLIPBOARD");
  }
};

TEST_F(Os2Clipboard, TextModeProcessIsSwitchedForTheRunAndBack) {
  os2emu::setClipboardText("abc");
  ClipboardState state;
  ASSERT_TRUE(acquireClipboardText(state));
  EXPECT_EQ(os2emu::callLog(), kSwitchedAcquire);
  EXPECT_EQ(state.clipText, os2emu::clipboardStorage());  // the clipboard's own text
  // Three letters and the zero byte.
  EXPECT_EQ(state.clipSize, 4u);
  EXPECT_EQ(os2emu::processType(), 3u);
  EXPECT_TRUE(os2emu::clipboardOpen());

  std::string error;
  EXPECT_TRUE(handBackClipboardText(state, textOf(state), &error));
  // Reading the log does not empty it, so the acquiring calls still stand in front of the
  // releasing ones.
  EXPECT_EQ(os2emu::callLog(), joined(kSwitchedAcquire, kSwitchedRelease));
  EXPECT_EQ(os2emu::processType(), 2u);
  EXPECT_FALSE(os2emu::clipboardOpen());
  EXPECT_EQ(os2emu::clipboardText(), "abc");
}

TEST_F(Os2Clipboard, ALongerTextIsRefusedAndTheClipboardKeepsItsOwn) {
  os2emu::setClipboardText("abc");
  ClipboardState state;
  ASSERT_TRUE(acquireClipboardText(state));
  std::string error;
  // Four letters and a zero byte need 5 bytes, and the block taken for "abc" has 4.
  EXPECT_FALSE(handBackClipboardText(state, {'a', 'b', 'c', 'd'}, &error));
  EXPECT_EQ(error, "The converted text is longer than the clipboard's block");
  // A refused text still goes through the full release, so the clipboard is not left open to block
  // other programs.
  EXPECT_EQ(os2emu::callLog(), joined(kSwitchedAcquire, kSwitchedRelease));
  EXPECT_FALSE(os2emu::clipboardOpen());
  EXPECT_EQ(os2emu::clipboardText(), "abc");
  // As long as the old one fits.
  ASSERT_TRUE(acquireClipboardText(state));
  // The same state serves a second acquire after the refusal; "xyz" and its zero byte fill the 4
  // bytes exactly.
  EXPECT_TRUE(handBackClipboardText(state, {'x', 'y', 'z'}, &error));
  EXPECT_EQ(os2emu::clipboardText(), "xyz");
}

TEST_F(Os2Clipboard, PresentationManagerProcessIsLeftAsItIs) {
  os2emu::setProcessType(3);
  os2emu::setClipboardText("abc");
  ClipboardState state;
  ASSERT_TRUE(acquireClipboardText(state));
  std::string error;
  EXPECT_TRUE(handBackClipboardText(state, textOf(state), &error));
  // No anchor block or queue of its own: the calls get 0, and nothing is taken down.
  const Log expected = {
      "DosGetInfoBlocks type=3",
      "WinOpenClipbrd(0x0) type=3",
      "WinQueryClipbrdFmtInfo(0x0, 1) type=3",
      "WinQueryClipbrdData(0x0, 1) type=3",
      "WinCloseClipbrd(0x0) type=3",
  };
  EXPECT_EQ(os2emu::callLog(), expected);
  EXPECT_EQ(os2emu::processType(), 3u);
}

TEST_F(Os2Clipboard, EveryFailureClosesThenTakesDownThenReports) {
  enum Fault { kOpenRefused, kNoText, kNoAddress };
  const struct {
    const char* name;
    Fault fault;
    unsigned long processType;
    // The expected calls are the acquiring ones up to and including the one that fails, then the
    // release. In kSwitchedAcquire, begin() + 4 stops after WinOpenClipbrd and begin() + 5 after
    // WinQueryClipbrdFmtInfo. WinCloseClipbrd is expected even when the open was refused.
    Log log;
  } cases[] = {
      {"open refused", kOpenRefused, 2,
       joined(Log(kSwitchedAcquire.begin(), kSwitchedAcquire.begin() + 4), kSwitchedRelease)},
      {"no text", kNoText, 2,
       joined(Log(kSwitchedAcquire.begin(), kSwitchedAcquire.begin() + 5), kSwitchedRelease)},
      {"no address", kNoAddress, 2, joined(kSwitchedAcquire, kSwitchedRelease)},
      {"open refused, PM process",
       kOpenRefused,
       3,
       {"DosGetInfoBlocks type=3", "WinOpenClipbrd(0x0) type=3", "WinCloseClipbrd(0x0) type=3"}},
      {"no text, PM process",
       kNoText,
       3,
       {"DosGetInfoBlocks type=3", "WinOpenClipbrd(0x0) type=3",
        "WinQueryClipbrdFmtInfo(0x0, 1) type=3", "WinCloseClipbrd(0x0) type=3"}},
      {"no address, PM process",
       kNoAddress,
       3,
       {"DosGetInfoBlocks type=3", "WinOpenClipbrd(0x0) type=3",
        "WinQueryClipbrdFmtInfo(0x0, 1) type=3", "WinQueryClipbrdData(0x0, 1) type=3",
        "WinCloseClipbrd(0x0) type=3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so each case clears the log and faults of the one
    // before. It must come before the setters below, whose effect it would undo.
    os2emu::reset();
    os2emu::setProcessType(c.processType);
    // The missing text is produced by leaving the clipboard empty; the other two faults need a
    // text there and are switched on separately.
    if (c.fault != kNoText) os2emu::setClipboardText("abc");
    os2emu::refuseOpen(c.fault == kOpenRefused);
    os2emu::refuseData(c.fault == kNoAddress);

    ClipboardState state;
    InputChannel in;
    Failure failure;
    // A status that the failure path does not give, so a call that throws nothing fails the check
    // for 1 below.
    failure.status = -1;
    try {
      openClipboardInput(state, in);
    } catch (const Failure& f) {
      failure = f;
    }
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(failure.message, "Can not open clipboard\n");
    EXPECT_EQ(os2emu::callLog(), c.log);
    EXPECT_EQ(os2emu::processType(), c.processType);
    EXPECT_FALSE(os2emu::clipboardOpen());
    // The failed attempt must not have emptied the clipboard.
    EXPECT_EQ(os2emu::clipboardHasText(), c.fault != kNoText);
  }
}

TEST_F(Os2Clipboard, TheChannelRewritesTheClipboardsOwnText) {
  os2emu::setClipboardText("abcdef");
  const unsigned char* storage = os2emu::clipboardStorage();
  ClipboardState state;
  InputChannel in;
  openClipboardInput(state, in);
  std::string read;
  for (int c = in.readByte(); c >= 0; c = in.readByte()) read += static_cast<char>(c);
  EXPECT_EQ(read, "abcdef");
  EXPECT_EQ(state.clipSize, 7u);

  ClipboardSink sink(state);
  OutputChannel out;
  out.open(sink);
  for (char c : std::string("XYZ")) out.writeByte(static_cast<unsigned char>(c));
  // Finishing the channel makes the sink hand the text back, which is why the log below holds the
  // release without a direct call to handBackClipboardText.
  out.finish();
  EXPECT_EQ(os2emu::clipboardStorage(), storage);
  EXPECT_EQ(os2emu::clipboardText(), "XYZ");
  // "XYZ" and its zero byte take offsets 0 to 3, so the old "ef" at offsets 4 and 5 shows that
  // nothing past the new text was written.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(storage) + 4, 2), "ef");
  EXPECT_EQ(os2emu::callLog(), joined(kSwitchedAcquire, kSwitchedRelease));
}

// Runs the whole program in this process; returns its exit status and standard error.
int runWhole(std::vector<std::string> args, std::string& err) {
  // The qualified name is needed: inside this unnamed namespace the plain one would find this
  // two-argument wrapper and hide the shared helper.
  const WholeRun run = glifon::runWhole(std::move(args), "glifon-os2");
  err = run.standardError;
  return run.status;
}

TEST_F(Os2Clipboard, WholeRunConvertsTheClipboardInPlace) {
  // "Привет" in koi8, then in cp866, with CR LF kept.
  os2emu::setClipboardText("\xF0\xD2\xC9\xD7\xC5\xD4\r\n");
  std::string err;
  EXPECT_EQ(runWhole({"-c", "-k"}, err), 0);
  EXPECT_EQ(err, "input koi8->cp866, output cp866\n");
  // Both code pages use one byte a letter (0xF0 becomes 0x8F), so the text is 8 bytes before and
  // after and fits the block it came from.
  EXPECT_EQ(os2emu::clipboardText(), "\x8F\xE0\xA8\xA2\xA5\xE2\r\n");
  EXPECT_EQ(os2emu::callLog(), joined(kSwitchedAcquire, kSwitchedRelease));
  EXPECT_EQ(os2emu::processType(), 2u);
}

TEST_F(Os2Clipboard, RunEndedAfterTheTextWasTakenMakesNoMoreCalls) {
  // The spool file cannot be made: the run ends holding the clipboard, which the process's
  // end gives up, with the text untouched.
  os2emu::setClipboardText("\xF0\xD2");
  const char* saved = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself is then
  // only compared with null, to tell an unset variable from an empty one.
  const std::string savedDir = saved != nullptr ? saved : "";
  setenv("TMPDIR", "/nonexistent/glifon-no-such-dir", 1);
  std::string err;
  const int status = runWhole({"-c", "-k"}, err);
  // Put back before the checks, so the later tests in this process get the directory they started
  // with.
  if (saved != nullptr) {
    setenv("TMPDIR", savedDir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "Error creating tmpfile: No such file or directory\n");
  // The log ends with the acquiring calls: no close, no queue or anchor block taken down, and the
  // type stays at 3.
  EXPECT_EQ(os2emu::callLog(), kSwitchedAcquire);
  EXPECT_TRUE(os2emu::clipboardOpen());
  EXPECT_EQ(os2emu::processType(), 3u);
  EXPECT_EQ(os2emu::clipboardText(), "\xF0\xD2");
}

}  // namespace
}  // namespace glifon
