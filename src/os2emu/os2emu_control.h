#ifndef GLIFON_OS2EMU_OS2EMU_CONTROL_H_
#define GLIFON_OS2EMU_OS2EMU_CONTROL_H_

// What a test sees and sets of the emulated OS/2 calls: the process type in the process
// information block, the clipboard's CF_TEXT text, refusals, and the log of calls.
//
// The emulation follows what the program relies on: only a process whose type reads 3 gets
// a message queue and may open the clipboard; WinQueryClipbrdData hands out the address of
// the clipboard's own text, and what is there when the clipboard is closed is its text.
//
// For runs of the whole program, GLIFON_OS2_CLIPBOARD in the environment may name a file
// that holds the clipboard's text: it is read when the clipboard is opened (no file: no
// text on the clipboard) and written when it is closed.

#include <string>
#include <vector>

#include "os2.h"

namespace os2emu {

// Back to the start: process type 2 (a windowed text-mode program), nothing initialised or
// open, no text on the clipboard, no refusals, an empty log.
void reset();

void setProcessType(ULONG type);
ULONG processType();

// Puts text on the clipboard as CF_TEXT (up to its first zero byte), or takes it off.
void setClipboardText(const std::string& text);
void clearClipboard();
bool clipboardHasText();
// The clipboard's text up to its first zero byte.
std::string clipboardText();
// Where the clipboard keeps its text: the address WinQueryClipbrdData hands out.
const unsigned char* clipboardStorage();
bool clipboardOpen();

// Another program holds the clipboard: WinOpenClipbrd answers false.
void refuseOpen(bool refuse);
// WinQueryClipbrdData answers 0 although the format is there.
void refuseData(bool refuse);

// One line per call, with its arguments and the process type at the time of the call,
// e.g. "WinOpenClipbrd(0x10) type=3".
const std::vector<std::string>& callLog();

// The handles the emulation gives out.
constexpr HAB kAnchorBlock = 0x10;
constexpr HMQ kMessageQueue = 0x20;

}  // namespace os2emu

#endif  // GLIFON_OS2EMU_OS2EMU_CONTROL_H_
