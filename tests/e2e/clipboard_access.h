#ifndef GLIFON_TESTS_E2E_CLIPBOARD_ACCESS_H_
#define GLIFON_TESTS_E2E_CLIPBOARD_ACCESS_H_

// The clipboard of the program under test, set before a run and read after it, on the
// builds that have the clipboard channel:
//   nt   the clipboard of the wine session, through wine_clipboard_tool run under the
//        launcher;
//   os2  the emulated clipboard, whose text lives in a file of the test's scratch
//        directory named to the program by GLIFON_OS2_CLIPBOARD.

#include <optional>
#include <string>

#include "e2e/harness.h"

namespace e2e {
namespace clipboard {

// Puts bytes on the clipboard as its plain text (CF_TEXT), as the only item.
void setText(const std::string& bytes);
// Puts UTF-16LE bytes on the clipboard as CF_UNICODETEXT, as the only item (nt only).
void setUnicodeText(const std::string& utf16le);
// Leaves no text on the clipboard.
void clear();
// The clipboard's plain text, or none when it holds no text.
std::optional<std::string> text();
// The clipboard's CF_UNICODETEXT item as UTF-16LE bytes, or none (nt only).
std::optional<std::string> unicodeText();

// The system's text for a Windows error code, as the program under test would print it
// (nt only).
std::string systemMessage(unsigned long code);

// The Windows NT program built for the tests, whose clipboard calls fail on request: the
// calls named in GLIFON_CLIPBOARD_FAULTS (nt only).
std::string faultsProgram();

// Runs the program with this clipboard.
Result runWithClipboard(Invocation invocation);
inline Result runWithClipboard(std::vector<std::string> args) {
  Invocation invocation;
  invocation.args = std::move(args);
  return runWithClipboard(invocation);
}

}  // namespace clipboard
}  // namespace e2e

#endif  // GLIFON_TESTS_E2E_CLIPBOARD_ACCESS_H_
