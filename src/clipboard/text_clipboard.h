#ifndef GLIFON_CLIPBOARD_TEXT_CLIPBOARD_H_
#define GLIFON_CLIPBOARD_TEXT_CLIPBOARD_H_

// A clipboard whose text is read whole and handed back whole: a desktop's, whose text is
// UTF-8 and belongs to the program that copied it (desktop_clipboard.h). The builds whose
// clipboard lends its text out in memory use the channel of clipboard_channel.h instead.

#include <memory>
#include <string>
#include <string_view>

namespace glifon {

class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  // The clipboard's text; empty when it holds none. Throws the Failure that stopped it.
  virtual std::string read() = 0;
  // Makes text the clipboard's text; only after read(). Throws the Failure that stopped it,
  // and the clipboard then holds what it held.
  virtual void write(std::string_view text) = 0;
};

// This build's: the desktop's in the POSIX build; null where the clipboard is the channel of
// clipboard_channel.h, or there is none. Finds and starts nothing until read().
std::unique_ptr<TextClipboard> openTextClipboard();

}  // namespace glifon

#endif  // GLIFON_CLIPBOARD_TEXT_CLIPBOARD_H_
