#include "clipboard/clipboard_channel.h"

#include <cstdio>
#include <cstring>

#include "run/process_exit.h"

namespace glifon {

void openClipboardInput(ClipboardState& state, InputChannel& in) {
  if (!acquireClipboardText(state)) {
    std::fputs("Can not open clipboard\n", stderr);
    endProcess(1);
  }
  const std::size_t length = std::strlen(reinterpret_cast<char*>(state.clipText));
  state.clipSize = static_cast<std::uint32_t>(length + 1);
  in.openText(state.clipText, length);
}

void openClipboardOutput(ClipboardState& state, OutputChannel& out) {
  out.openText(state.clipText, state.clipSize - 1);
}

void closeClipboardOutput(ClipboardState& state, OutputChannel& out) {
  state.clipText[out.textLength()] = 0;
  handBackClipboardText(state);
}

}  // namespace glifon
