// Builds without a clipboard channel: the letter 'c' has no meaning there.

#include "clipboard/clipboard_channel.h"

namespace glifon {

const bool kHasClipboard = false;

bool acquireClipboardText(ClipboardState& /*state*/) { return false; }
void handBackClipboardText(ClipboardState& /*state*/) {}

}  // namespace glifon
