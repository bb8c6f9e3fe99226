#ifndef GLIFON_TESTS_PLATFORM_POSIX_SCRATCH_DIR_H_
#define GLIFON_TESTS_PLATFORM_POSIX_SCRATCH_DIR_H_

// A directory of a test's own under TMPDIR (or /tmp), removed with everything in it at the
// end of the test. An empty path when it could not be made.

#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace glifon {

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    path_ = ::mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace glifon

#endif  // GLIFON_TESTS_PLATFORM_POSIX_SCRATCH_DIR_H_
