#ifndef GLIFON_CLIPBOARD_CLIPBOARD_CHANNEL_H_
#define GLIFON_CLIPBOARD_CLIPBOARD_CHANNEL_H_

// The clipboard as source and destination of the text. The clipboard's own text is read in
// place and overwritten in place (the output is never longer than the input), then handed
// back to the clipboard.

#include <cstdint>

#include "run/byte_channel.h"

namespace glifon {

struct ClipboardState {
  unsigned char* clipText = nullptr;  // the clipboard's text, ended by its first zero byte
  std::uint32_t clipSize = 0;         // length of clipText plus its zero byte
};

// Whether this build has the clipboard channel; defined in the build's clipboard file.
extern const bool kHasClipboard;

// The platform's two steps, one pair per build. acquireClipboardText opens the clipboard and
// sets clipText (false on failure, after the platform's clean-up); handBackClipboardText makes
// clipText the clipboard's text and closes it.
bool acquireClipboardText(ClipboardState& state);
void handBackClipboardText(ClipboardState& state);

// openInput in clipboard mode: "Can not open clipboard" and exit status 1 on failure.
void openClipboardInput(ClipboardState& state, InputChannel& in);
// openOutput in clipboard mode: the output overwrites the text from its first byte.
void openClipboardOutput(ClipboardState& state, OutputChannel& out);
// closeOutput in clipboard mode: ends the text after the last byte written and hands it back.
void closeClipboardOutput(ClipboardState& state, OutputChannel& out);

}  // namespace glifon

#endif  // GLIFON_CLIPBOARD_CLIPBOARD_CHANNEL_H_
