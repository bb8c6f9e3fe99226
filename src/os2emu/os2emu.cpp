// The emulated OS/2 calls: one process information block and one clipboard in memory, with
// a log of every call. See os2emu_control.h for the rules it follows.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os2emu_control.h"

namespace os2emu {
namespace {

// Keeps one process-wide state behind a handful of OS/2 calls and the control functions that set
// and inspect it. Each OS/2 call logs itself first and only then checks the state, so refused
// calls are in the log too. WinCreateMsgQueue needs WinInitialize and type PT_PM, opening the
// clipboard needs the type but no queue, and both clipboard queries need it open. Opening and
// closing also load and save the text when a clipboard file is named. Nothing here locks, so calls
// from several threads must not overlap.
struct Emulation {
  TIB threadInfo = {};
  PIB processInfo = {};
  bool initialised = false;
  bool queueMade = false;
  bool open = false;
  bool hasText = false;
  std::vector<unsigned char> text = {0};  // the CF_TEXT item with its zero byte
  bool refuseOpen = false;
  bool refuseData = false;
  std::vector<std::string> log;
};

Emulation& emulation() {
  // Allocated on first use and never deleted, so the state can still be used while static objects
  // are being destroyed.
  static Emulation* state = [] {
    Emulation* made = new Emulation;
    made->processInfo.pib_ultype = PT_WINDOWABLEVIO;
    return made;
  }();
  return *state;
}

std::string hex(ULONG value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

void logCall(const std::string& call) {
  Emulation& e = emulation();
  e.log.push_back(call + " type=" + std::to_string(e.processInfo.pib_ultype));
}

const char* clipboardFile() {
  const char* path = std::getenv("GLIFON_OS2_CLIPBOARD");
  return path != nullptr && *path != '\0' ? path : nullptr;
}

void loadClipboardFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    // A missing file must clear the text, or what an earlier open loaded would still be there.
    clearClipboard();
    return;
  }
  std::string bytes;
  char block[4096];
  while (std::size_t got = std::fread(block, 1, sizeof block, file)) bytes.append(block, got);
  std::fclose(file);
  // An empty file still counts as text, of length zero, unlike a missing one.
  setClipboardText(bytes);
}

void saveClipboardFile(const char* path) {
  if (!clipboardHasText()) {
    // Removing the file makes the next open find no text, where an empty file would give an empty
    // text.
    std::remove(path);
    return;
  }
  const std::string text = clipboardText();
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

}  // namespace

void reset() {
  Emulation& e = emulation();
  // Assigning over the same object keeps the block addresses from DosGetInfoBlocks valid, but an
  // address of the old text is not.
  e = Emulation();
  e.processInfo.pib_ultype = PT_WINDOWABLEVIO;
}

void setProcessType(ULONG type) { emulation().processInfo.pib_ultype = type; }
ULONG processType() { return emulation().processInfo.pib_ultype; }

void setClipboardText(const std::string& text) {
  Emulation& e = emulation();
  // For the five bytes "ab\0cd" the length is 2, and three bytes are stored: a, b and the zero.
  const std::size_t length = std::strlen(text.c_str());
  e.text.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  e.text.push_back(0);
  e.hasText = true;
}

void clearClipboard() {
  Emulation& e = emulation();
  e.text.assign(1, 0);
  e.hasText = false;
}

bool clipboardHasText() { return emulation().hasText; }

std::string clipboardText() {
  const Emulation& e = emulation();
  // Measures the text afresh, so a zero byte written into the storage through its address shortens
  // it.
  return std::string(reinterpret_cast<const char*>(e.text.data()));
}

const unsigned char* clipboardStorage() { return emulation().text.data(); }
bool clipboardOpen() { return emulation().open; }
void refuseOpen(bool refuse) { emulation().refuseOpen = refuse; }
void refuseData(bool refuse) { emulation().refuseData = refuse; }
const std::vector<std::string>& callLog() { return emulation().log; }

}  // namespace os2emu

using os2emu::emulation;
using os2emu::hex;
using os2emu::logCall;

extern "C" {

APIRET APIENTRY DosGetInfoBlocks(PTIB* pptib, PPIB* pppib) {
  logCall("DosGetInfoBlocks");
  if (pptib != nullptr) *pptib = &emulation().threadInfo;
  // Hands out the live block, not a copy: a type the caller writes into it decides the later PT_PM
  // checks.
  if (pppib != nullptr) *pppib = &emulation().processInfo;
  return NO_ERROR;
}

HAB APIENTRY WinInitialize(ULONG flOptions) {
  logCall("WinInitialize(" + std::to_string(flOptions) + ")");
  emulation().initialised = true;
  return os2emu::kAnchorBlock;
}

BOOL APIENTRY WinTerminate(HAB hab) {
  logCall("WinTerminate(" + hex(hab) + ")");
  if (!emulation().initialised || hab != os2emu::kAnchorBlock) return FALSE;
  emulation().initialised = false;
  return TRUE;
}

HMQ APIENTRY WinCreateMsgQueue(HAB hab, LONG cmsg) {
  logCall("WinCreateMsgQueue(" + hex(hab) + ", " + std::to_string(cmsg) + ")");
  // Only a Presentation Manager process gets a message queue.
  if (!emulation().initialised || emulation().processInfo.pib_ultype != PT_PM) {
    return NULLHANDLE;
  }
  emulation().queueMade = true;
  return os2emu::kMessageQueue;
}

BOOL APIENTRY WinDestroyMsgQueue(HMQ hmq) {
  logCall("WinDestroyMsgQueue(" + hex(hmq) + ")");
  if (!emulation().queueMade || hmq != os2emu::kMessageQueue) return FALSE;
  emulation().queueMade = false;
  return TRUE;
}

BOOL APIENTRY WinOpenClipbrd(HAB hab) {
  logCall("WinOpenClipbrd(" + hex(hab) + ")");
  os2emu::Emulation& e = emulation();
  if (e.refuseOpen || e.open || e.processInfo.pib_ultype != PT_PM) return FALSE;
  // Loading replaces the text, so an address from an earlier query must not be used after this.
  if (const char* path = os2emu::clipboardFile()) os2emu::loadClipboardFile(path);
  e.open = true;
  return TRUE;
}

BOOL APIENTRY WinCloseClipbrd(HAB hab) {
  logCall("WinCloseClipbrd(" + hex(hab) + ")");
  os2emu::Emulation& e = emulation();
  if (!e.open) return FALSE;
  e.open = false;
  // Saves the text as it stands now, including changes made in place through the queried address.
  if (const char* path = os2emu::clipboardFile()) os2emu::saveClipboardFile(path);
  return TRUE;
}

BOOL APIENTRY WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo) {
  logCall("WinQueryClipbrdFmtInfo(" + hex(hab) + ", " + std::to_string(fmt) + ")");
  const os2emu::Emulation& e = emulation();
  if (!e.open || fmt != CF_TEXT || !e.hasText) return FALSE;
  if (prgfFmtInfo != nullptr) *prgfFmtInfo = CFI_POINTER;
  return TRUE;
}

ULONG APIENTRY WinQueryClipbrdData(HAB hab, ULONG fmt) {
  logCall("WinQueryClipbrdData(" + hex(hab) + ", " + std::to_string(fmt) + ")");
  os2emu::Emulation& e = emulation();
  // Only this call looks at refuseData, so WinQueryClipbrdFmtInfo still reports the format.
  if (!e.open || fmt != CF_TEXT || !e.hasText || e.refuseData) return 0;
  return reinterpret_cast<ULONG>(e.text.data());
}

}  // extern "C"
