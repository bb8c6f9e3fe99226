// Windows NT: options start with '-' or '/', paths separate their parts with '\'.
//
// Standard input and output stay in the C runtime's text mode (a CR before LF is dropped and
// 0x1A ends standard input, LF goes out as CR LF); files the program names are opened in
// binary mode by the portable code.

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace glifon {

const char kOptionChars[] = "-/";
const char kPathSeparator = '\\';

std::FILE* createSpoolFile() {
  // The runtime's own tmpfile() puts its file in the root of the current drive, where a user
  // may not create files; use the user's temporary directory instead. The file is opened
  // with _O_TEMPORARY, so the system deletes it when its last handle closes, which happens
  // at the latest when the process ends, however it ends.
  std::string dir;
  std::vector<char> buffer(MAX_PATH + 1);
  const DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length > 0 && length < buffer.size()) dir.assign(buffer.data(), length);
  if (dir.empty()) dir = ".\\";
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  const unsigned long process = GetCurrentProcessId();
  for (unsigned attempt = 0;; ++attempt) {
    const std::string name =
        dir + "glifon" + std::to_string(process) + "-" + std::to_string(attempt) + ".tmp";
    const int fd =
        _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_NOINHERIT,
              _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 1000) continue;
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "w+b");
    if (file == nullptr) {
      const int saved = errno;
      _close(fd);
      errno = saved;
    }
    return file;
  }
}

bool spoolFileCanBeCreated() {
  // Only making the file tells; it is deleted again when it is closed.
  std::FILE* file = createSpoolFile();
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

std::string currentDirectory() {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return std::string();
  std::vector<char> buffer(size + 1);
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return std::string();
  return std::string(buffer.data(), length);
}

std::string programPath(const char* argv0) {
  // The first argument need not carry the program's location; the system knows it.
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
  std::string path;
  if (argv0 != nullptr) {
    if (char* full = _fullpath(nullptr, argv0, 0)) {
      path = full;
      std::free(full);
    }
  }
  return path;
}

bool pathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace glifon
