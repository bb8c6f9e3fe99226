// The clipboard of a POSIX desktop: the CLIPBOARD selection's UTF-8 text, read whole and
// handed back whole through the desktop's tools (desktop_clipboard.h). The channel that reads
// a clipboard's text in place has nothing to serve here; the run takes the text clipboard.

#include <optional>
#include <utility>

#include "base/failure.h"
#include "clipboard/clipboard_channel.h"
#include "clipboard/desktop_clipboard.h"
#include "clipboard/text_clipboard.h"

namespace glifon {

const bool kHasClipboard = true;

struct ClipboardHandles {};

bool acquireClipboardText(ClipboardState& /*state*/) { return false; }
bool handBackClipboardText(ClipboardState& /*state*/, const std::vector<unsigned char>& /*text*/,
                           std::string* /*error*/) {
  return false;
}

namespace {

[[noreturn]] void failWith(const DesktopClipboardFailure& failure) {
  fail(failure.message + "\n", failure.status);
}

class DesktopTextClipboard final : public TextClipboard {
 public:
  std::string read() override {
    environment_ = DesktopEnvironment::current();
    DesktopClipboardResult<DesktopClipboardTools> tools = findDesktopClipboard(environment_);
    if (!tools.ok()) failWith(tools.failure());
    tools_ = std::move(tools.value());
    DesktopClipboardResult<DesktopClipboardText> text = readDesktopClipboard(*tools_, environment_);
    if (!text.ok()) failWith(text.failure());
    return std::move(text.value().bytes);
  }

  void write(std::string_view text) override {
    if (!tools_) fail("The clipboard was not read\n");
    if (std::optional<DesktopClipboardFailure> failure =
            writeDesktopClipboard(*tools_, environment_, text)) {
      failWith(*failure);
    }
  }

 private:
  // Both as read() found them, so that the text goes back to the clipboard it came from.
  DesktopEnvironment environment_;
  std::optional<DesktopClipboardTools> tools_;
};

}  // namespace

std::unique_ptr<TextClipboard> openTextClipboard() {
  return std::make_unique<DesktopTextClipboard>();
}

}  // namespace glifon
