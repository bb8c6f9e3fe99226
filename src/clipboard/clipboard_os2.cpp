// The clipboard channel's two steps on OS/2. The Presentation Manager hands out the address of
// the clipboard's own CF_TEXT text; the channel reads it there and the hand-back writes the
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
#include <memory>
#include <vector>

#include "clipboard/clipboard_channel.h"
#include "clipboard/text_clipboard.h"

namespace glifon {

const bool kHasClipboard = true;

namespace {

constexpr ULONG kPmProcessType = 3;

}  // namespace

// The switch to a Presentation Manager process and the clipboard's anchor, from acquisition
// to the hand-back.
struct ClipboardHandles {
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
};

bool acquireClipboardText(ClipboardState& state) {
  state.handles = std::make_shared<ClipboardHandles>();
  ClipboardHandles& h = *state.handles;
  PTIB threadInfo = nullptr;
  DosGetInfoBlocks(&threadInfo, &h.processInfo);
  h.savedProcessType = h.processInfo->pib_ultype;
  if (h.savedProcessType != kPmProcessType) {
    h.processInfo->pib_ultype = kPmProcessType;
    h.anchorBlock = WinInitialize(0);
    h.messageQueue = WinCreateMsgQueue(h.anchorBlock, 0);
  }
  ULONG formatInfo = 0;
  ULONG text = 0;
  if (WinOpenClipbrd(h.anchorBlock) &&
      WinQueryClipbrdFmtInfo(h.anchorBlock, CF_TEXT, &formatInfo) &&
      (text = WinQueryClipbrdData(h.anchorBlock, CF_TEXT)) != 0) {
    state.clipText = reinterpret_cast<unsigned char*>(text);
    state.clipSize =
        static_cast<std::uint32_t>(std::strlen(reinterpret_cast<char*>(state.clipText)) + 1);
    return true;
  }
  // Closed also when it was never opened, then the switch undone; the message follows.
  WinCloseClipbrd(h.anchorBlock);
  h.tearDown();
  state.handles.reset();
  return false;
}

// The clipboard's own text is rewritten where it is, then closing is all there is. A text
// longer than the clipboard's block would need a block of its own given to the clipboard,
// which this build does not do: it is refused, and the clipboard keeps its text.
bool handBackClipboardText(ClipboardState& state, const std::vector<unsigned char>& text,
                           std::string* error) {
  ClipboardHandles& h = *state.handles;
  const bool fits = text.size() < state.clipSize;
  if (fits) {
    std::memcpy(state.clipText, text.data(), text.size());
    state.clipText[text.size()] = 0;
  } else {
    *error = "The converted text is longer than the clipboard's block";
  }
  WinCloseClipbrd(h.anchorBlock);
  h.tearDown();
  state.clipText = nullptr;
  state.handles.reset();
  return fits;
}

// This build's clipboard is the channel's (clipboard_channel.h).
std::unique_ptr<TextClipboard> openTextClipboard() { return nullptr; }

}  // namespace glifon
