// The clipboard channel's two steps on OS/2. The Presentation Manager hands out the address of
// the clipboard's own CF_TEXT text; the channel reads it there and the output pass writes the
// converted text over it, so once the clipboard is closed that text is the clipboard's text.
// No call sets clipboard data.
//
// Only a Presentation Manager process (process type 3) gets a message queue and may use the
// clipboard. A text-mode program therefore marks itself as one in its process information
// block for the time it holds the clipboard, makes its anchor block and message queue, and
// afterwards takes both down and puts its own type back.

#define INCL_DOSPROCESS
#define INCL_WINCLIPBOARD
#define INCL_WINMESSAGEMGR
#include <os2.h>

#include <cstring>

#include "clipboard/clipboard_channel.h"

namespace glifon {

const bool kHasClipboard = true;

namespace {

constexpr ULONG kPmProcessType = 3;

PPIB processInfo = nullptr;
ULONG savedProcessType = kPmProcessType;
HAB anchorBlock = NULLHANDLE;
HMQ messageQueue = NULLHANDLE;

// Undoes the switch to a Presentation Manager process, if one was made.
void tearDown() {
  if (savedProcessType == kPmProcessType) return;
  if (messageQueue != NULLHANDLE) WinDestroyMsgQueue(messageQueue);
  if (anchorBlock != NULLHANDLE) WinTerminate(anchorBlock);
  processInfo->pib_ultype = savedProcessType;
}

}  // namespace

bool acquireClipboardText(ClipboardState& state) {
  anchorBlock = NULLHANDLE;
  messageQueue = NULLHANDLE;
  PTIB threadInfo = nullptr;
  DosGetInfoBlocks(&threadInfo, &processInfo);
  savedProcessType = processInfo->pib_ultype;
  if (savedProcessType != kPmProcessType) {
    processInfo->pib_ultype = kPmProcessType;
    anchorBlock = WinInitialize(0);
    messageQueue = WinCreateMsgQueue(anchorBlock, 0);
  }
  ULONG formatInfo = 0;
  ULONG text = 0;
  if (WinOpenClipbrd(anchorBlock) && WinQueryClipbrdFmtInfo(anchorBlock, CF_TEXT, &formatInfo) &&
      (text = WinQueryClipbrdData(anchorBlock, CF_TEXT)) != 0) {
    state.clipText = reinterpret_cast<unsigned char*>(text);
    state.clipSize =
        static_cast<std::uint32_t>(std::strlen(reinterpret_cast<char*>(state.clipText)) + 1);
    return true;
  }
  // Closed also when it was never opened, then the switch undone; the message follows.
  WinCloseClipbrd(anchorBlock);
  tearDown();
  return false;
}

void handBackClipboardText(ClipboardState& state) {
  WinCloseClipbrd(anchorBlock);
  tearDown();
  state.clipText = nullptr;
}

}  // namespace glifon
