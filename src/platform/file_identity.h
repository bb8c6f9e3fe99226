#ifndef GLIFON_PLATFORM_FILE_IDENTITY_H_
#define GLIFON_PLATFORM_FILE_IDENTITY_H_

// Telling whether an input file can be read a second time, and whether two names or streams
// reach the same file. A build that cannot tell answers false everywhere, and the input is
// then always copied into the spool.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace glifon {

struct FileIdentity {
  bool regular = false;  // a regular file: reading it again gives the same bytes if unchanged
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// false when the build cannot tell or the system call fails.
bool identifyStream(std::FILE* stream, FileIdentity* identity);
bool identifyPath(const char* path, FileIdentity* identity);

// Whether the process may not write a file of this many bytes (a file-size limit below it).
// An input that a copy would not fit is copied all the same, so that the run fails on the
// spool exactly as it would without the second reading.
bool fileSizeLimitedBelow(std::uint64_t bytes);

// The byte offset of a stream that nothing has been read from yet, or -1.
long streamOffset(std::FILE* stream);

// Reads up to count bytes of the stream's file at a byte offset, as fread would (until count
// bytes or the end of the file), without moving the stream or touching its buffer; any number
// of threads may read one file so at once. Returns the bytes read, or -1 with errno set (ENOSYS
// where the build cannot).
long long readStreamAt(std::FILE* stream, void* to, std::size_t count, std::uint64_t offset);

// When the stream reads a pipe whose buffer the system lets the process enlarge, enlarges it,
// so that the writer and the program take turns far less often; anything else stays as it is.
void widenPipe(std::FILE* stream);

}  // namespace glifon

#endif  // GLIFON_PLATFORM_FILE_IDENTITY_H_
