#include "run/same_file_output.h"

#include <cerrno>

#include "platform/platform.h"

namespace glifon {

SameFileOutput::~SameFileOutput() {
  if (!newPath_.empty()) std::remove(newPath_.c_str());
}

void SameFileOutput::noteInput(std::FILE* input, const char* outputPath) {
  sameFile_ = streamReadsFile(input, outputPath);
}

std::FILE* SameFileOutput::open(const char* path) {
  if (!sameFile_) return nullptr;
  return createReplacementFile(path, &newPath_, &targetPath_);
}

bool SameFileOutput::commit() {
  if (newPath_.empty()) return true;
  errno = 0;
  if (!replaceFile(newPath_, targetPath_)) return false;
  newPath_.clear();
  return true;
}

}  // namespace glifon
