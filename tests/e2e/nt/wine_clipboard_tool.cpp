// Sets and reads the Windows clipboard for the end-to-end cases of the Windows NT build.
//
//   wine_clipboard_tool hold                 keeps a window alive until it is ended; prints
//                                            "ready" once it is up
//   wine_clipboard_tool set text|unicode F   empties the clipboard and puts the bytes of file
//                                            F on it as CF_TEXT, or as CF_UNICODETEXT (F then
//                                            holds UTF-16LE)
//   wine_clipboard_tool get text|unicode F   writes that item, without its terminating zero,
//                                            to file F; exit status 3 when there is none
//   wine_clipboard_tool empty                leaves no item on the clipboard
//   wine_clipboard_tool message N            prints the system's text for error code N, as
//                                            FormatMessage gives it, without its line end
//
// Exit status 2 when the clipboard cannot be opened or a call fails.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND makeWindow() {
  return CreateWindowExA(0, "STATIC", "wine_clipboard_tool", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

bool openClipboard(HWND owner) {
  // The desktop may hold the clipboard for a moment while it takes over a new text.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(10);
  }
  std::fprintf(stderr, "cannot open the clipboard\n");
  return false;
}

bool readFile(const char* path, std::string& bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[4096];
  while (std::size_t got = std::fread(block, 1, sizeof block, file)) bytes.append(block, got);
  std::fclose(file);
  return true;
}

int set(UINT format, const char* path) {
  std::string bytes;
  if (!readFile(path, bytes)) return 2;
  bytes.append(format == CF_UNICODETEXT ? 2 : 1, '\0');
  const HWND owner = makeWindow();
  if (!openClipboard(owner)) return 2;
  EmptyClipboard();
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  void* data = block != nullptr ? GlobalLock(block) : nullptr;
  if (data == nullptr) {
    CloseClipboard();
    return 2;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  GlobalUnlock(block);
  const bool done = SetClipboardData(format, block) != nullptr;
  CloseClipboard();
  return done ? 0 : 2;
}

int get(UINT format, const char* path) {
  if (!openClipboard(nullptr)) return 2;
  const HANDLE handle = GetClipboardData(format);
  if (handle == nullptr) {
    CloseClipboard();
    return 3;
  }
  const void* data = GlobalLock(handle);
  const SIZE_T size = GlobalSize(handle);
  std::string bytes;
  if (data != nullptr) {
    const char* text = static_cast<const char*>(data);
    const std::size_t unit = format == CF_UNICODETEXT ? 2 : 1;
    for (std::size_t at = 0; at + unit <= size; at += unit) {
      if (text[at] == 0 && (unit == 1 || text[at + 1] == 0)) break;
      bytes.append(text + at, unit);
    }
    GlobalUnlock(handle);
  }
  CloseClipboard();
  if (data == nullptr) return 2;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 2;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 2;
}

int empty() {
  const HWND owner = makeWindow();
  if (!openClipboard(owner)) return 2;
  const bool done = EmptyClipboard() != 0;
  CloseClipboard();
  return done ? 0 : 2;
}

int hold() {
  if (makeWindow() == nullptr) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

int message(const char* code) {
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(std::strtoul(code, nullptr, 10)), 0,
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return 2;
  std::string text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

bool formatOf(const char* name, UINT& format) {
  if (std::strcmp(name, "text") == 0) {
    format = CF_TEXT;
    return true;
  }
  if (std::strcmp(name, "unicode") == 0) {
    format = CF_UNICODETEXT;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  UINT format = 0;
  if (command == "hold" && argc == 2) return hold();
  if (command == "empty" && argc == 2) return empty();
  if (command == "message" && argc == 3) return message(argv[2]);
  if (command == "set" && argc == 4 && formatOf(argv[2], format)) return set(format, argv[3]);
  if (command == "get" && argc == 4 && formatOf(argv[2], format)) return get(format, argv[3]);
  std::fprintf(stderr,
               "usage: wine_clipboard_tool hold | empty | set|get text|unicode FILE | "
               "message N\n");
  return 2;
}
