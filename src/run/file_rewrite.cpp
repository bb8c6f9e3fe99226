#include "run/file_rewrite.h"

#include <cerrno>

#include "platform/interrupts.h"

namespace glifon {

FileRewrite::~FileRewrite() {
  if (open_) discardPendingFile(&pending_);
  // Opened for writing but never written: closing it changes nothing.
  if (targetFd_ >= 0) closeCopyTarget(targetFd_);
}

std::FILE* FileRewrite::start(const char* path, OutputTarget target, OpenFailure* failure) {
  *failure = OpenFailure::kNone;
  original_ = path;
  if (target == OutputTarget::kInputFile) {
    if (std::FILE* file = createBesideFile(path, &pending_, &target_)) {
      beside_ = open_ = true;
      return file;
    }
  }
  // The file must be writable as it is, or the copy could never be put in it.
  errno = 0;
  targetFd_ = openForCopyOver(path);
  if (targetFd_ < 0) {
    *failure = OpenFailure::kOutput;
    return nullptr;
  }
  errno = 0;
  std::FILE* file = createStagingFile(&pending_);
  if (file == nullptr) {
    *failure = OpenFailure::kTemporary;
    return nullptr;
  }
  open_ = true;
  return file;
}

bool FileRewrite::commit(std::string* kept) {
  kept->clear();
  if (!open_) return true;
  errno = 0;
  if (!namePendingFile(&pending_)) return false;
  if (beside_) {
    if (renamePendingFile(&pending_, target_)) {
      open_ = false;
      return true;
    }
    // A rename the directory refuses: copy over the old file instead.
    errno = 0;
    const int fd = openForCopyOver(target_.c_str());
    if (fd < 0) return false;
    return copyOverOriginal(fd, kept);
  }
  const int fd = targetFd_;
  targetFd_ = -1;
  return copyOverOriginal(fd, kept);
}

bool FileRewrite::unchanged() const {
  return open_ && pendingMatches(&pending_, beside_ ? target_.c_str() : original_.c_str());
}

void FileRewrite::abandon() {
  if (open_) discardPendingFile(&pending_);
  open_ = false;
}

bool FileRewrite::backUp(const std::string& backup) {
  const bool ok = writeBackupCopy(beside_ ? target_.c_str() : original_.c_str(), backup);
  const int error = errno;
  // The copy's own file took the interrupt's removal for its time; it is the new text's
  // again.
  if (open_ && !pending_.name.empty()) setInterruptRemoval(pending_.name.c_str());
  errno = error;
  return ok;
}

bool FileRewrite::copyOverOriginal(int targetFd, std::string* kept) {
  errno = 0;
  bool begun = false;
  if (copyOver(&pending_, targetFd, &begun)) {
    discardPendingFile(&pending_);
    open_ = false;
    return true;
  }
  const int error = errno;
  if (begun) {
    *kept = pending_.name;
    keepPendingFile(&pending_);
  } else {
    // The old file was not touched: it is whole, and the copy is not needed.
    discardPendingFile(&pending_);
  }
  open_ = false;
  errno = error;
  return false;
}

}  // namespace glifon
