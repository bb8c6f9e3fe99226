// Builds without a clipboard channel: the letter 'c' has no meaning there.

#include "clipboard/clipboard_channel.h"
#include "clipboard/text_clipboard.h"

namespace glifon {

const bool kHasClipboard = false;

struct ClipboardHandles {};

bool acquireClipboardText(ClipboardState& /*state*/) { return false; }
bool handBackClipboardText(ClipboardState& /*state*/, const std::vector<unsigned char>& /*text*/,
                           std::string* /*error*/) {
  return true;
}

std::unique_ptr<TextClipboard> openTextClipboard() { return nullptr; }

}  // namespace glifon
