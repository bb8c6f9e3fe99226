#ifndef GLIFON_PLATFORM_REWRITE_STEPS_H_
#define GLIFON_PLATFORM_REWRITE_STEPS_H_

// The file-system steps of writing an existing file anew without ever leaving it cut short:
// a file written while unfinished and named only once complete (unnamed meanwhile where the
// system allows, so that not even SIGKILL leaves it behind), put in the old file's place by
// rename, or copied over the old file's contents when a rename would part its names, change
// its owner or is not allowed.
//
// A build that cannot tell files apart never rewrites an existing file this way (its run
// plan sees no existing file), and its functions here fail with ENOSYS.

#include <cstdint>
#include <cstdio>
#include <string>

namespace glifon {

// A file being written that gets its name only when it is complete.
struct PendingFile {
  int fd = -1;         // kept open to the end: an unnamed file lives only by it
  std::string dir;     // where it is named, with a trailing separator
  std::string prefix;  // the start of its name
  std::string name;    // its path once named, else empty
};

// A new file beside the file that path finally names (symbolic links followed), with that
// file's owner, group and mode, open for binary writing; *target is set to the resolved
// path. Null when none can be had or it could not take the old one's place as the same
// file: the path names no regular file, one with more than one name, one the user may not
// write, its directory takes no new file or is sticky and not the user's, or the owner and
// group cannot be given to the new file.
std::FILE* createBesideFile(const char* path, PendingFile* file, std::string* target);

// A new file for the complete text in the temporary directory (TMPDIR, else /tmp), open for
// binary writing. Null with errno set on failure.
std::FILE* createStagingFile(PendingFile* file);

// Gives a complete pending file its name (no-op if it has one). false with errno set.
bool namePendingFile(PendingFile* file);
// Puts a named pending file in the place of target in one step. false with errno set.
bool renamePendingFile(PendingFile* file, const std::string& target);
// Removes the pending file if named and closes it.
void discardPendingFile(PendingFile* file);
// Forgets a pending file that is to stay where it is (its name was given to the user).
void keepPendingFile(PendingFile* file);

// Opens an existing file for writing over its contents, without emptying it: -1 with errno
// set when it cannot be written (as "wb" would fail).
int openForCopyOver(const char* path);
// Closes a file opened by openForCopyOver that is not to be written after all.
void closeCopyTarget(int fd);
// Copies the whole pending file over the file open at targetFd, cuts that to the new length
// and closes it. Interrupts from the first written byte on keep the pending file and name it.
// false with errno set; *begun then says whether the old file had been written to at all
// (the space a longer text needs is reserved first where the file system can, so that a full
// disk is found before the old text is touched).
bool copyOver(PendingFile* from, int targetFd, bool* begun);

// Whether the complete pending file holds exactly the bytes of the file at path (so that
// putting it in place would change nothing but the time stamps). false when either cannot be
// read.
bool pendingMatches(const PendingFile* file, const char* path);

// Makes backup a copy of the file at path, with its mode and time stamps: written beside
// backup under a name of its own and renamed to it once complete, so that an earlier backup
// of that name stays whole until then. false with errno set.
bool writeBackupCopy(const char* path, const std::string& backup);

}  // namespace glifon

#endif  // GLIFON_PLATFORM_REWRITE_STEPS_H_
