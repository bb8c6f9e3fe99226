#ifndef GLIFON_CLIPBOARD_DESKTOP_CLIPBOARD_H_
#define GLIFON_CLIPBOARD_DESKTOP_CLIPBOARD_H_

// The CLIPBOARD selection of a Linux or other Unix desktop, read and written through the
// tools the desktop provides: wl-paste and wl-copy (wl-clipboard) under Wayland, xclip or else
// xsel under X11. The text is UTF-8 bytes, passed through unchanged both ways.
//
// Nothing here prints or ends the process: every step returns its result or a failure that
// carries the exact message for the user (without a line end) and the exit status.
//
// Under X11 a selection lives as long as the program that owns it. xclip, xsel and wl-copy
// therefore fork a holder that stays in the background after the tool itself has exited and
// answers the desktop's requests until another program takes the selection. The writing tool
// gets /dev/null as standard output and standard error, since the holder inherits them: a
// caller reading this program's output, as in $(glifon -c), would otherwise wait for the
// holder's end.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace glifon {

struct DesktopClipboardFailure {
  int status = 1;
  std::string message;  // the whole message, without its line end
};

// A value or the failure that stopped it.
template <typename T>
class DesktopClipboardResult {
 public:
  DesktopClipboardResult(T value) : content_(std::move(value)) {}  // NOLINT: implicit
  DesktopClipboardResult(DesktopClipboardFailure failure)          // NOLINT: implicit
      : content_(std::move(failure)) {}

  bool ok() const { return content_.index() == 0; }
  const T& value() const { return std::get<0>(content_); }
  T& value() { return std::get<0>(content_); }
  const DesktopClipboardFailure& failure() const { return std::get<1>(content_); }

 private:
  std::variant<T, DesktopClipboardFailure> content_;
};

// The process environment as the tools will see it: "NAME=value" strings. It decides the
// display, the PATH the tools are found on, and is handed to them whole.
struct DesktopEnvironment {
  std::vector<std::string> variables;

  static DesktopEnvironment current();  // this process's environment
  // The value of a variable; none when it is not set.
  std::optional<std::string> get(std::string_view name) const;
  void set(std::string_view name, std::string_view value);
  void unset(std::string_view name);
};

enum class DesktopClipboardKind { kWayland, kXclip, kXsel };

// The pair of tools for this desktop, found on PATH.
struct DesktopClipboardTools {
  DesktopClipboardKind kind = DesktopClipboardKind::kXclip;
  std::vector<std::string> readCommand;   // [0] is the tool's full path
  std::vector<std::string> writeCommand;  // [0] is the tool's full path
};

// What the clipboard held.
struct DesktopClipboardText {
  std::string bytes;
  // False when no program offered text on the clipboard (nothing copied, or only
  // something that is not text); bytes is empty then.
  bool offered = true;
};

// Chooses the tools: wl-paste and wl-copy when WAYLAND_DISPLAY is set and both are on PATH;
// else xclip, or xsel when there is no xclip, when DISPLAY is set (also under Wayland, where
// X programs reach the desktop's clipboard through Xwayland). A variable set to the empty
// string counts as not set. Failures, status 1:
//   "No clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set"
//   "No clipboard tool: install wl-clipboard or xclip"
DesktopClipboardResult<DesktopClipboardTools> findDesktopClipboard(
    const DesktopEnvironment& environment);

// Reads the CLIPBOARD selection's text. A clipboard that holds no text is not a failure: it
// gives an empty text that is not offered. A tool that fails gives, with status 1,
//   "<tool>: <what it wrote to standard error>"   (its own message, its last line ends trimmed;
//                                                  no second tool name when it starts with one)
//   "<tool> failed with status N"                 (when it wrote nothing)
//   "<tool> was ended by signal N"
//   "Can not run <tool>" LF <system error text>   (when it cannot be started)
// where <tool> is the name of the tool as on PATH (wl-paste, xclip, xsel).
DesktopClipboardResult<DesktopClipboardText> readDesktopClipboard(
    const DesktopClipboardTools& tools, const DesktopEnvironment& environment);

// Makes the bytes the CLIPBOARD selection's text. Returns none on success; a failure has the
// forms of readDesktopClipboard, except that the writing tool's standard error is /dev/null,
// so "<tool> failed with status N" is all it can say. On success it returns once the
// clipboard gives the new text to a reader (the holder takes the selection after the tool
// has exited), or after a few seconds in which it did not.
std::optional<DesktopClipboardFailure> writeDesktopClipboard(const DesktopClipboardTools& tools,
                                                             const DesktopEnvironment& environment,
                                                             std::string_view bytes);

}  // namespace glifon

#endif  // GLIFON_CLIPBOARD_DESKTOP_CLIPBOARD_H_
