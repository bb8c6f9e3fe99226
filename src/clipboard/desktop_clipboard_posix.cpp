// The desktop clipboard through wl-clipboard, xclip or xsel (see desktop_clipboard.h).
//
// "Nothing on the clipboard" is told apart from a failure by what each tool says:
//   xclip 0.13 exits with 1 and "Error: target UTF8_STRING not available" (or STRING, the
//     target it tries last) when no program owns the selection or none offers text;
//   wl-paste exits with 1 and "No selection" (older versions: "Nothing is copied") when
//     nothing is copied, or "No suitable type of content copied" when nothing copied is text;
//   xsel prints nothing and exits with 0.
// Any other exit status, message or signal is a failure.

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "clipboard/desktop_clipboard.h"
#include "platform/child_process.h"

extern char** environ;

namespace glifon {
namespace {

constexpr const char* kNoDisplay = "No clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set";
constexpr const char* kNoTool = "No clipboard tool: install wl-clipboard or xclip";
constexpr const char* kUtf8Type = "text/plain;charset=utf-8";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string withoutTrailingSpace(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text;
}

// The tool's name as the user knows it: the last part of its path.
std::string toolName(const std::vector<std::string>& command) {
  const std::string& path = command.front();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool nothingOffered(DesktopClipboardKind kind, const ChildOutcome& outcome) {
  if (!outcome.exited || outcome.exitStatus != 1 || !outcome.output.empty()) return false;
  std::string said = withoutTrailingSpace(outcome.errors);
  switch (kind) {
    case DesktopClipboardKind::kXclip:
      return startsWith(said, "Error: target ") && endsWith(said, " not available") &&
             said.find('\n') == std::string::npos;
    case DesktopClipboardKind::kWayland:
      return said == "No selection" || said == "Nothing is copied" ||
             said == "No suitable type of content copied";
    case DesktopClipboardKind::kXsel:
      return false;
  }
  return false;
}

// The failure for a tool that could not be started or did not succeed.
DesktopClipboardFailure toolFailure(const std::string& name, const ChildOutcome& outcome) {
  if (outcome.startError != 0) {
    return {1, "Can not run " + name + "\n" + std::strerror(outcome.startError)};
  }
  std::string said = withoutTrailingSpace(outcome.errors);
  if (!said.empty()) {
    if (startsWith(said, name + ":")) return {1, said};
    return {1, name + ": " + said};
  }
  if (outcome.exited) {
    return {1, name + " failed with status " + std::to_string(outcome.exitStatus)};
  }
  return {1, name + " was ended by signal " + std::to_string(outcome.signal)};
}

// The tool's command, called by its bare name so that its messages name it as the user knows
// it.
ChildCommand commandFor(const std::vector<std::string>& words,
                        const DesktopEnvironment& environment) {
  ChildCommand command;
  command.program = words.front();
  command.arguments = words;
  command.arguments.front() = toolName(words);
  command.environment = environment.variables;
  return command;
}

bool succeeded(const ChildOutcome& outcome) {
  return outcome.startError == 0 && outcome.exited && outcome.exitStatus == 0;
}

// A variable that is set to something.
std::optional<std::string> setTo(const DesktopEnvironment& environment, std::string_view name) {
  std::optional<std::string> value = environment.get(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The writing tool hands the text to the holder it forks and exits; the holder takes the
// selection once it runs. xclip asks for the selection before it forks, but the request waits
// in its connection's buffer, which only the holder sends; xsel asks in the holder. Until the
// request arrives the old owner answers, and a program that pastes right after this one has
// ended would get the old text. So the text is read back until it is the new one (as a rule
// at the first reading), for a few seconds at most; a reading that fails ends the wait, and
// neither is a failure of the writing, which the tool reported done.
void awaitHolder(const DesktopClipboardTools& tools, const DesktopEnvironment& environment,
                 std::string_view bytes) {
  constexpr int kReadings = 100;
  constexpr long kPauseNanoseconds = 50 * 1000 * 1000;
  for (int reading = 0; reading < kReadings; ++reading) {
    DesktopClipboardResult<DesktopClipboardText> text = readDesktopClipboard(tools, environment);
    if (!text.ok()) return;
    if (text.value().offered && text.value().bytes == bytes) return;
    struct timespec pause {0, reading < 10 ? kPauseNanoseconds / 25 : kPauseNanoseconds};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
}

}  // namespace

DesktopEnvironment DesktopEnvironment::current() {
  DesktopEnvironment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.variables.emplace_back(*entry);
  }
  return environment;
}

std::optional<std::string> DesktopEnvironment::get(std::string_view name) const {
  for (const std::string& variable : variables) {
    if (variable.size() > name.size() && variable[name.size()] == '=' &&
        startsWith(variable, name)) {
      return variable.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

void DesktopEnvironment::set(std::string_view name, std::string_view value) {
  unset(name);
  std::string variable(name);
  variable += '=';
  variable += value;
  variables.push_back(std::move(variable));
}

void DesktopEnvironment::unset(std::string_view name) {
  std::vector<std::string> kept;
  for (std::string& variable : variables) {
    bool named =
        variable.size() > name.size() && variable[name.size()] == '=' && startsWith(variable, name);
    if (!named) kept.push_back(std::move(variable));
  }
  variables = std::move(kept);
}

DesktopClipboardResult<DesktopClipboardTools> findDesktopClipboard(
    const DesktopEnvironment& environment) {
  bool wayland = setTo(environment, "WAYLAND_DISPLAY").has_value();
  bool x11 = setTo(environment, "DISPLAY").has_value();
  if (!wayland && !x11) return DesktopClipboardFailure{1, kNoDisplay};
  std::optional<std::string> path = environment.get("PATH");

  DesktopClipboardTools tools;
  if (wayland) {
    std::optional<std::string> paste = findProgram("wl-paste", path);
    std::optional<std::string> copy = findProgram("wl-copy", path);
    if (paste && copy) {
      tools.kind = DesktopClipboardKind::kWayland;
      tools.readCommand = {*paste, "-n", "--type", kUtf8Type};
      tools.writeCommand = {*copy, "--type", kUtf8Type};
      return tools;
    }
  }
  if (x11) {
    if (std::optional<std::string> xclip = findProgram("xclip", path)) {
      tools.kind = DesktopClipboardKind::kXclip;
      tools.readCommand = {*xclip, "-selection", "clipboard", "-t", "UTF8_STRING", "-o"};
      tools.writeCommand = {*xclip, "-selection", "clipboard", "-t", "UTF8_STRING", "-i"};
      return tools;
    }
    if (std::optional<std::string> xsel = findProgram("xsel", path)) {
      tools.kind = DesktopClipboardKind::kXsel;
      tools.readCommand = {*xsel, "--clipboard", "--output"};
      tools.writeCommand = {*xsel, "--clipboard", "--input"};
      return tools;
    }
  }
  return DesktopClipboardFailure{1, kNoTool};
}

DesktopClipboardResult<DesktopClipboardText> readDesktopClipboard(
    const DesktopClipboardTools& tools, const DesktopEnvironment& environment) {
  ChildCommand command = commandFor(tools.readCommand, environment);
  command.captureOutput = true;
  ChildOutcome outcome = runChild(command);
  if (succeeded(outcome)) return DesktopClipboardText{std::move(outcome.output), true};
  if (outcome.startError == 0 && nothingOffered(tools.kind, outcome)) {
    return DesktopClipboardText{std::string(), false};
  }
  return toolFailure(toolName(tools.readCommand), outcome);
}

std::optional<DesktopClipboardFailure> writeDesktopClipboard(const DesktopClipboardTools& tools,
                                                             const DesktopEnvironment& environment,
                                                             std::string_view bytes) {
  ChildCommand command = commandFor(tools.writeCommand, environment);
  command.input = std::string(bytes);
  command.captureOutput = false;
  ChildOutcome outcome = runChild(command);
  if (!succeeded(outcome)) return toolFailure(toolName(tools.writeCommand), outcome);
  awaitHolder(tools, environment, bytes);
  return std::nullopt;
}

}  // namespace glifon
