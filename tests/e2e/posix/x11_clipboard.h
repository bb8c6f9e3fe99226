#ifndef GLIFON_TESTS_E2E_POSIX_X11_CLIPBOARD_H_
#define GLIFON_TESTS_E2E_POSIX_X11_CLIPBOARD_H_

// A private X server (Xvfb) for a test, and its CLIPBOARD selection set and read with xclip,
// for the POSIX build's clipboard cases.
//
// Each session starts its own Xvfb on the first free display number (Xvfb chooses it with
// -displayfd), so tests may run side by side. Every process that a test starts with the
// session's environment() carries a marker variable; when the session ends it ends the
// marked processes that are still running (the holders that xclip, xsel and wl-copy leave
// in the background), by their process ids, and then its Xvfb.
//
// The xclip calls here are a plain reference of their own (posix_spawn, files for the
// standard streams), independent of the program's code for the same job.

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace x11 {

class XSession {
 public:
  // Starts Xvfb; none when it cannot, with the reason in *why (such as Xvfb not installed).
  static std::unique_ptr<XSession> start(std::string* why);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // The display name, such as ":3".
  const std::string& display() const { return display_; }
  // This process's environment with DISPLAY set to the session's display, WAYLAND_DISPLAY
  // unset and the marker added: "NAME=value" each.
  std::vector<std::string> environment() const;
  // The marked processes that are running now (not zombies), by process id.
  std::vector<pid_t> markedProcesses() const;

 private:
  XSession(pid_t server, std::string display, std::string marker);
  pid_t server_;
  std::string display_;
  std::string marker_;  // "NAME=value" of the marker variable
};

// Whether xclip is on PATH.
bool haveXclip();

// Puts the bytes on the session's CLIPBOARD as UTF8_STRING, held by an xclip in the
// background, and returns once the clipboard gives them to a reader; throws
// std::runtime_error when xclip fails.
void setClipboard(const XSession& session, const std::string& bytes);
// The CLIPBOARD's UTF8_STRING text; none when no program offers text. Throws
// std::runtime_error when xclip fails in any other way.
std::optional<std::string> clipboardText(const XSession& session);

}  // namespace x11
}  // namespace e2e

#endif  // GLIFON_TESTS_E2E_POSIX_X11_CLIPBOARD_H_
