#ifndef GLIFON_RUN_TEXT_CLIPBOARD_RUN_H_
#define GLIFON_RUN_TEXT_CLIPBOARD_RUN_H_

// The run over a text clipboard (clipboard/text_clipboard.h): a desktop's clipboard, whose text
// is UTF-8 and short. The text is read whole, mended in memory, and the mended text handed
// back whole as UTF-8; line ends stay as they are.
//
// Mending takes the first pass's steps that apply to the clipboard (quoted-printable decoding
// when asked; the line-end rule never runs), then either
//   - the transfile's table, byte for byte (its bytes are the new text, as they come), or
//   - the second detector (detect/model_detector.h), by default: the best of its readings,
//     mojibake included, gives the text as UTF-8; a text it reads as UTF-8 or ASCII as it is
//     stays byte for byte, or
//   - the letter-frequency rating, when asked for: it rates 8-bit bytes, so it reads the text's
//     own bytes when they are no UTF-8, and the Latin-1 bytes of its characters when they are
//     UTF-8 that Latin-1 holds (an 8-bit text shown through Latin-1); the best decode's cp866
//     result is read as IBM866. UTF-8 with characters beyond Latin-1 is Unicode text already,
//     which an 8-bit rating cannot read, and stays as it is.
// The report line names the reading as the detector names it, with "output utf-8".

#include <optional>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "clipboard/text_clipboard.h"
#include "transform/translation_map.h"

namespace glifon {

// A text clipboard holds UTF-8 both ways: a page named for either side is an error.
constexpr char kNoPageForTextClipboard[] =
    "-c takes the clipboard's UTF-8 text; no page can be named\n";

struct TextClipboardSettings {
  bool byModel = true;  // the second detector; else the letter-frequency rating
  int triedCount = 5;   // the letter-frequency rating's pages of "dkwim": 5 or 3
  bool qpDecode = false;
  unsigned char qpChar = '=';
  std::optional<TranslationMap> translation;  // set: translate instead of detecting
};

struct ClipboardRepair {
  std::string text;        // the clipboard's new text
  std::string reportLine;  // for standard error, its line end included; empty: none
};

// What the clipboard's text becomes.
ClipboardRepair repairClipboardText(std::string_view text, const TextClipboardSettings& settings);

// The whole run: reads the clipboard, writes the report line to messages, and hands the
// mended text back, unless it is the text the clipboard holds (the clipboard then keeps its
// owner, and every other form the owner offers, such as HTML). An empty clipboard stays empty.
// A failure leaves the clipboard as it was.
void runTextClipboard(const TextClipboardSettings& settings, TextClipboard& clipboard,
                      Messages& messages);

}  // namespace glifon

#endif  // GLIFON_RUN_TEXT_CLIPBOARD_RUN_H_
