#include "run/same_file_output.h"

#include <cerrno>

#include "platform/file_identity.h"
#include "platform/platform.h"

namespace glifon {

SameFileOutput::~SameFileOutput() {
  if (!newPath_.empty()) std::remove(newPath_.c_str());
}

void SameFileOutput::noteInput(std::FILE* input, const char* outputPath) {
  // The same device and inode, whatever the spelling; only a regular file is written anew.
  // A build that cannot tell files apart answers no, and such an output is written in place.
  FileIdentity in;
  FileIdentity out;
  sameFile_ = input != nullptr && outputPath != nullptr && identifyStream(input, &in) &&
              in.regular && identifyPath(outputPath, &out) && sameFile(in, out);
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
