#include "e2e/clipboard_access.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef GLIFON_NT_CLIPBOARD_TOOL
#define GLIFON_NT_CLIPBOARD_TOOL ""
#endif

namespace e2e {
namespace clipboard {
namespace {

bool onNt() { return targetPlatform() == "nt"; }

std::string os2ClipboardFile() { return scratchDir() + "/.os2-clipboard"; }

// Runs wine_clipboard_tool; its files are named relative to the scratch directory, where
// it runs, since it takes Windows paths.
int runTool(std::vector<std::string> args) {
  const char* tool = std::getenv("GLIFON_NT_CLIPBOARD_TOOL");
  Invocation invocation;
  invocation.program = tool != nullptr && *tool != '\0' ? tool : GLIFON_NT_CLIPBOARD_TOOL;
  invocation.args = std::move(args);
  const Result result = e2e::run(invocation);
  if (result.status != 0 && result.status != 3) {
    throw std::runtime_error("wine_clipboard_tool failed: " + result.err);
  }
  return result.status;
}

void setItem(const char* format, const std::string& bytes) {
  writeFile(".clipboard-in", bytes);
  runTool({"set", format, ".clipboard-in"});
}

std::optional<std::string> item(const char* format) {
  if (runTool({"get", format, ".clipboard-out"}) == 3) return std::nullopt;
  return readFile(scratchDir() + "/.clipboard-out");
}

}  // namespace

void setText(const std::string& bytes) {
  if (onNt()) {
    setItem("text", bytes);
  } else {
    writeFile(".os2-clipboard", bytes);
  }
}

void setUnicodeText(const std::string& utf16le) {
  if (!onNt()) throw std::logic_error("CF_UNICODETEXT exists on the nt build only");
  setItem("unicode", utf16le);
}

void clear() {
  if (onNt()) {
    runTool({"empty"});
  } else {
    std::remove(os2ClipboardFile().c_str());
  }
}

std::optional<std::string> text() {
  if (onNt()) return item("text");
  std::FILE* file = std::fopen(os2ClipboardFile().c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::fclose(file);
  return readFile(os2ClipboardFile());
}

std::optional<std::string> unicodeText() {
  if (!onNt()) throw std::logic_error("CF_UNICODETEXT exists on the nt build only");
  return item("unicode");
}

Result runWithClipboard(Invocation invocation) {
  if (!onNt()) invocation.env["GLIFON_OS2_CLIPBOARD"] = os2ClipboardFile();
  return e2e::run(invocation);
}

}  // namespace clipboard
}  // namespace e2e
