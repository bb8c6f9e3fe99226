/*
 * Lends the clipboard's text to the input channel in place, then hands the collected output back
 * through the same ClipboardState.
 */
#include "clipboard/clipboard_channel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/failure.h"

namespace glifon {

void openClipboardInput(ClipboardState& state, InputChannel& in) {
  if (!acquireClipboardText(state)) fail("Can not open clipboard\n");
  const std::size_t length = std::strlen(reinterpret_cast<char*>(state.clipText));
  // For "abc" this is 4, while the channel gets length 3.
  state.clipSize = static_cast<std::uint32_t>(length + 1);
  in.openText(state.clipText, length);
}

std::vector<unsigned char> clipboardTextOf(std::vector<unsigned char> written) {
  // Without a zero byte, find gives end() and nothing is erased.
  written.erase(std::find(written.begin(), written.end(), 0), written.end());
  return written;
}

void ClipboardSink::finish() {
  std::string error;
  // The move empties text_, so text() must be read before finish().
  if (!handBackClipboardText(state_, clipboardTextOf(std::move(text_)), &error)) {
    fail("Can not write clipboard\n" + error + "\n");
  }
}

}  // namespace glifon
