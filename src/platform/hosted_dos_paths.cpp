// The DOS and OS/2 programs built for this host run on its POSIX file system but take paths as
// they do on their own platforms, where a path separates its parts with '\' as well as '/'
// (the transfile search joins a directory and a name with '\'). Those platforms' C runtimes
// take both; this host takes only '/'. So every path these programs test or open is handed
// to the host with each '\' turned into '/'. The link step of these builds routes the
// program's fopen through __wrap_fopen below (-Wl,--wrap=fopen), so the portable code opens
// files with the standard library as on the real platforms.

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace glifon {
namespace {

std::string hostPath(const char* path) {
  std::string host = path;
  for (char& c : host) {
    if (c == '\\') c = '/';
  }
  return host;
}

}  // namespace

bool pathExists(const std::string& path) {
  struct stat info;
  return stat(hostPath(path.c_str()).c_str(), &info) == 0;
}

}  // namespace glifon

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  return __real_fopen(glifon::hostPath(path).c_str(), mode);
}
