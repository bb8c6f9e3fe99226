// The clipboard channel's two steps on Windows NT. The clipboard's CF_TEXT item is locked
// and read in place, and the hand-back copies the converted text, of whatever length, into a
// new block that becomes the clipboard's text.
//
// The hand-back empties the clipboard before it sets the new block. Setting CF_TEXT alone
// would leave the clipboard's other text items as they were: a text put there as
// CF_UNICODETEXT (what Unicode programs, and X11 programs under wine, offer) would keep its
// old, unconverted form, and that is what most programs paste. Emptying frees the old block,
// so the text is copied out of it first. After EmptyClipboard the clipboard belongs to the
// window that opened it, and SetClipboardData fails when that is no window at all; so the
// clipboard is opened with a hidden message-only window of the program's own.
//
// Emptying makes a failure of SetClipboardData cost the user's text, so nothing is left to
// chance: the new block is allocated and filled before the clipboard is emptied, a copy of
// the original text is taken when the text is acquired (the input side may store given-back
// bytes in the clipboard's own block), and when the new text cannot be set the original is set
// back. Every
// failure of the hand-back ends the run with "Can not write clipboard" and the system's text
// for the error; a failure before the emptying leaves the clipboard as it was.

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clipboard/clipboard_channel.h"
#include "clipboard/text_clipboard.h"

#ifdef GLIFON_CLIPBOARD_FAULTS
#include <cstdlib>
#endif

namespace glifon {

const bool kHasClipboard = true;

namespace {

// The flags of a block that is to become clipboard data.
constexpr UINT kClipboardBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;

// The clipboard's owner: a window that is never shown and only exists to own it. Null if it
// cannot be made; the clipboard is then opened without an owner, as far as that goes.
HWND ownerWindow() {
  static const HWND window = CreateWindowExA(0, "STATIC", "glifon", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, GetModuleHandleA(nullptr), nullptr);
  return window;
}

// The system's text for an error code, without its line end.
std::string systemErrorText(DWORD error) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length != 0 && buffer != nullptr ? std::string(buffer, length) : "";
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? "Error " + std::to_string(error) : text;
}

#ifdef GLIFON_CLIPBOARD_FAULTS
// Test programs only, never the shipped one: GLIFON_CLIPBOARD_FAULTS in the environment names
// the calls of the hand-back that fail, one name for each failing call, in order:
// "GlobalAlloc,EmptyClipboard,SetClipboardData" (each as if the system refused it, with the
// error code that such a refusal gives).
bool failsNow(const char* call, DWORD error) {
  static std::string planned = [] {
    const char* value = std::getenv("GLIFON_CLIPBOARD_FAULTS");
    return std::string(value != nullptr ? value : "") + ",";
  }();
  const std::string item = std::string(call) + ",";
  const std::size_t at = planned.find(item);
  if (at == std::string::npos || (at != 0 && planned[at - 1] != ',')) return false;
  planned.erase(at, item.size());
  SetLastError(error);
  return true;
}
#else
constexpr bool failsNow(const char* /*call*/, DWORD /*error*/) { return false; }
#endif

HGLOBAL allocateBlock(SIZE_T size) {
  if (failsNow("GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY)) return nullptr;
  return GlobalAlloc(kClipboardBlockFlags, size);
}

bool emptyClipboard() {
  if (failsNow("EmptyClipboard", ERROR_ACCESS_DENIED)) return false;
  return EmptyClipboard() != 0;
}

bool setClipboardText(HGLOBAL block) {
  if (failsNow("SetClipboardData", ERROR_NOT_ENOUGH_MEMORY)) return false;
  return SetClipboardData(CF_TEXT, block) != nullptr;
}

// A new clipboard block of size bytes that starts with count bytes from text and holds zeros
// after them, or null with the system's text for the error in *error.
HGLOBAL blockWith(const void* text, std::size_t count, std::size_t size, std::string* error) {
  const HGLOBAL block = allocateBlock(size);
  void* const data = block != nullptr ? GlobalLock(block) : nullptr;
  if (data == nullptr) {
    *error = systemErrorText(GetLastError());
    if (block != nullptr) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(data, text, count);
  GlobalUnlock(block);
  return block;
}

}  // namespace

struct ClipboardHandles {
  // The CF_TEXT item taken from the clipboard; locked from acquisition to the hand-back.
  HANDLE clipHandle = nullptr;
  // A block of our own holding the text as it was acquired, ready to be set back.
  HGLOBAL originalBlock = nullptr;
};

namespace {

// Gives the clipboard's own block its acquired bytes back (the input side may have stored
// given-back bytes in it) and lets it go.
void restoreAndUnlock(ClipboardState& state) {
  ClipboardHandles& h = *state.handles;
  if (const void* original = GlobalLock(h.originalBlock)) {
    std::memcpy(state.clipText, original, state.clipSize);
    GlobalUnlock(h.originalBlock);
  }
  GlobalUnlock(h.clipHandle);
}

}  // namespace

bool acquireClipboardText(ClipboardState& state) {
  // On a failure the clipboard is left as it is; the process ends right after the message.
  if (!OpenClipboard(ownerWindow())) return false;
  state.handles = std::make_shared<ClipboardHandles>();
  HANDLE& clipHandle = state.handles->clipHandle;
  HGLOBAL& originalBlock = state.handles->originalBlock;
  clipHandle = GetClipboardData(CF_TEXT);
  if (clipHandle == nullptr) return false;
  void* const text = GlobalLock(clipHandle);
  if (text == nullptr) return false;
  state.clipText = static_cast<unsigned char*>(text);
  state.clipSize = static_cast<std::uint32_t>(std::strlen(static_cast<char*>(text)) + 1);
  // Without a copy of the text the clipboard could not be given it back, so it is not used.
  originalBlock = GlobalAlloc(kClipboardBlockFlags, state.clipSize);
  void* const copy = originalBlock != nullptr ? GlobalLock(originalBlock) : nullptr;
  if (copy == nullptr) return false;
  std::memcpy(copy, text, state.clipSize);
  GlobalUnlock(originalBlock);
  return true;
}

bool handBackClipboardText(ClipboardState& state, const std::vector<unsigned char>& text,
                           std::string* error) {
  HGLOBAL& originalBlock = state.handles->originalBlock;
  // A block of the new text's own size, whatever that is, with its zero byte.
  const HGLOBAL block = blockWith(text.data(), text.size(), text.size() + 1, error);
  // From here on the clipboard's own block holds the original text again, whatever follows.
  restoreAndUnlock(state);
  state.clipText = nullptr;
  bool done = false;
  if (block == nullptr) {
    // Nothing was emptied: the clipboard keeps its items as they were.
  } else if (!emptyClipboard()) {
    *error = systemErrorText(GetLastError());
    GlobalFree(block);
  } else if (!setClipboardText(block)) {
    *error = systemErrorText(GetLastError());
    GlobalFree(block);
    // The original goes back; then the block is the clipboard's.
    if (setClipboardText(originalBlock)) originalBlock = nullptr;
  } else {
    done = true;
  }
  // Once set, a block belongs to the clipboard; one that was not taken is still ours.
  if (originalBlock != nullptr) GlobalFree(originalBlock);
  originalBlock = nullptr;
  CloseClipboard();
  state.handles.reset();
  return done;
}

// This build's clipboard is the channel's (clipboard_channel.h).
std::unique_ptr<TextClipboard> openTextClipboard() { return nullptr; }

}  // namespace glifon
