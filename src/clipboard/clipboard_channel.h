#ifndef GLIFON_CLIPBOARD_CLIPBOARD_CHANNEL_H_
#define GLIFON_CLIPBOARD_CLIPBOARD_CHANNEL_H_

// The clipboard as source and destination of the text. The clipboard's own text is read in
// place; the converted text is collected as it comes, of whatever length, and handed to the
// clipboard at the end.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/byte_channel.h"
#include "io/byte_sink.h"

namespace glifon {

// What a platform keeps of the clipboard between acquiring its text and handing the new one
// back; defined in the build's clipboard file.
struct ClipboardHandles;

struct ClipboardState {
  unsigned char* clipText = nullptr;  // the clipboard's text, ended by its first zero byte
  std::uint32_t clipSize = 0;         // length of clipText plus its zero byte
  std::shared_ptr<ClipboardHandles> handles;  // the platform's, from acquisition on
};

// Whether this build has the clipboard channel; defined in the build's clipboard file.
extern const bool kHasClipboard;

// The platform's two steps, one pair per build. acquireClipboardText opens the clipboard and
// sets clipText (false on failure, after the platform's clean-up); handBackClipboardText makes
// text the clipboard's text and closes it (false when the text could not be set, with the
// system's text for the error in *error; the clipboard is closed then too).
bool acquireClipboardText(ClipboardState& state);
bool handBackClipboardText(ClipboardState& state, const std::vector<unsigned char>& text,
                           std::string* error);

// openInput in clipboard mode: "Can not open clipboard" and exit status 1 on failure.
void openClipboardInput(ClipboardState& state, InputChannel& in);

// The written text as the clipboard takes it: up to its first zero byte.
std::vector<unsigned char> clipboardTextOf(std::vector<unsigned char> written);

// The clipboard as the output: collects the text; finish() ends it before its first zero byte
// (as the clipboard's text ends there) and hands it back, failing with "Can not write
// clipboard" and the system's text.
class ClipboardSink final : public ByteSink {
 public:
  explicit ClipboardSink(ClipboardState& state) : state_(state) {}
  void write(const unsigned char* data, std::size_t count) override {
    text_.insert(text_.end(), data, data + count);
  }
  void finish() override;
  // What has been written so far.
  const std::vector<unsigned char>& text() const { return text_; }

 private:
  ClipboardState& state_;
  std::vector<unsigned char> text_;
};

}  // namespace glifon

#endif  // GLIFON_CLIPBOARD_CLIPBOARD_CHANNEL_H_
