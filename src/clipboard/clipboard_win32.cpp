// The clipboard channel's two steps on Windows NT. The clipboard's CF_TEXT item is locked
// and read in place, the output pass overwrites it in place, and the hand-back copies the
// result into a new block that becomes the clipboard's text.
//
// The hand-back empties the clipboard before it sets the new block. Setting CF_TEXT alone
// would leave the clipboard's other text items as they were: a text put there as
// CF_UNICODETEXT (what Unicode programs, and X11 programs under wine, offer) would keep its
// old, unconverted form, and that is what most programs paste. Emptying frees the old block,
// so the text is copied out of it first. After EmptyClipboard the clipboard belongs to the
// window that opened it, and SetClipboardData fails when that is no window at all; so the
// clipboard is opened with a hidden message-only window of the program's own.

#include <windows.h>

#include <cstring>

#include "clipboard/clipboard_channel.h"

namespace glifon {

const bool kHasClipboard = true;

namespace {

// The CF_TEXT item taken from the clipboard; locked from acquisition to the hand-back.
HANDLE clipHandle = nullptr;

// The clipboard's owner: a window that is never shown and only exists to own it. Null if it
// cannot be made; the clipboard is then opened without an owner, as far as that goes.
HWND ownerWindow() {
  static const HWND window = CreateWindowExA(0, "STATIC", "glifon", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, GetModuleHandleA(nullptr), nullptr);
  return window;
}

}  // namespace

bool acquireClipboardText(ClipboardState& state) {
  // On a failure the clipboard is left as it is; the process ends right after the message.
  if (!OpenClipboard(ownerWindow())) return false;
  clipHandle = GetClipboardData(CF_TEXT);
  if (clipHandle == nullptr) return false;
  void* const text = GlobalLock(clipHandle);
  if (text == nullptr) return false;
  state.clipText = static_cast<unsigned char*>(text);
  state.clipSize = static_cast<std::uint32_t>(std::strlen(static_cast<char*>(text)) + 1);
  return true;
}

void handBackClipboardText(ClipboardState& state) {
  // The text never grows, so with its zero byte it fits in clipSize bytes.
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, state.clipSize);
  void* const copy = block != nullptr ? GlobalLock(block) : nullptr;
  if (copy == nullptr) {
    // No block to put the text in: the clipboard keeps its items as they are. Nothing is
    // reported, as for every step of the hand-back.
    if (block != nullptr) GlobalFree(block);
    GlobalUnlock(clipHandle);
    CloseClipboard();
    return;
  }
  const std::size_t length =
      strnlen(reinterpret_cast<const char*>(state.clipText), state.clipSize - 1);
  std::memcpy(copy, state.clipText, length);
  static_cast<unsigned char*>(copy)[length] = 0;
  GlobalUnlock(clipHandle);
  GlobalUnlock(block);
  EmptyClipboard();
  // Once set, the block belongs to the clipboard; if it was not taken, it is still ours.
  if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
  CloseClipboard();
  state.clipText = nullptr;
}

}  // namespace glifon
