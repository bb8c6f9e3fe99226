/*
 * Gives the tests one set of clipboard calls over two kinds of build. On nt each access runs a
 * helper program that exchanges the bytes through files in the scratch directory. Elsewhere a
 * single file there stands for the clipboard, and a run has to go through runWithClipboard to be
 * told its path.
 */
#include "e2e/clipboard_access.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#ifndef GLIFON_NT_CLIPBOARD_TOOL
#define GLIFON_NT_CLIPBOARD_TOOL ""
#endif
#ifndef GLIFON_NT_FAULTS_PROGRAM
#define GLIFON_NT_FAULTS_PROGRAM ""
#endif

namespace e2e {
namespace clipboard {
namespace {

bool onNt() { return targetPlatform() == "nt"; }

std::string os2ClipboardFile() { return scratchDir() + "/.os2-clipboard"; }

// A variable that is set but empty counts as unset, so the fallback applies.
std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Runs wine_clipboard_tool; its files are named relative to the scratch directory, where
// it runs, since it takes Windows paths.
Result runToolFor(std::vector<std::string> args) {
  Invocation invocation;
  invocation.program = envOr("GLIFON_NT_CLIPBOARD_TOOL", GLIFON_NT_CLIPBOARD_TOOL);
  invocation.args = std::move(args);
  const Result result = e2e::run(invocation);
  // Status 3 is let through because item() turns it into nullopt; other nonzero statuses throw.
  if (result.status != 0 && result.status != 3) {
    throw std::runtime_error("wine_clipboard_tool failed: " + result.err);
  }
  return result;
}

int runTool(std::vector<std::string> args) { return runToolFor(std::move(args)).status; }

void setItem(const char* format, const std::string& bytes) {
  writeFile(".clipboard-in", bytes);
  runTool({"set", format, ".clipboard-in"});
}

std::optional<std::string> item(const char* format) {
  // Returns before reading the output file, so bytes left by an earlier get are not taken for this
  // one's.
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
    // Removed, not truncated: text() gives nullopt for a missing file but an empty string for an
    // empty one.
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

std::string systemMessage(unsigned long code) {
  if (!onNt()) throw std::logic_error("Windows error codes exist on the nt build only");
  return runToolFor({"message", std::to_string(code)}).out;
}

std::string faultsProgram() {
  if (!onNt()) throw std::logic_error("the faults program exists on the nt build only");
  return envOr("GLIFON_NT_FAULTS_PROGRAM", GLIFON_NT_FAULTS_PROGRAM);
}

Result runWithClipboard(Invocation invocation) {
  // The invocation is a copy, so the caller's environment map stays as it was.
  if (!onNt()) invocation.env["GLIFON_OS2_CLIPBOARD"] = os2ClipboardFile();
  return e2e::run(invocation);
}

}  // namespace clipboard
}  // namespace e2e
