#include "run/same_file_output.h"

#include <cerrno>

namespace glifon {

SameFileOutput::~SameFileOutput() {
  if (!newPath_.empty()) std::remove(newPath_.c_str());
}

void SameFileOutput::noteInput(std::FILE* input) { input_ = streamIdentity(input); }

std::FILE* SameFileOutput::open(const char* path) {
  if (!input_.known || !sameFile(input_, pathIdentity(path))) return nullptr;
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
