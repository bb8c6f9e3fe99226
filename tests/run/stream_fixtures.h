#ifndef GLIFON_TESTS_RUN_STREAM_FIXTURES_H_
#define GLIFON_TESTS_RUN_STREAM_FIXTURES_H_

// In-memory stand-ins for the run's files: a temporary stream holding given bytes, and the
// whole content of a spool.

#include <cstdio>
#include <string>

#include "io/spool_file.h"

namespace glifon {

// A temporary stream holding the bytes, positioned at its start.
inline std::FILE* streamOf(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

// Everything the spool holds, read from its first byte.
inline std::string spoolContents(SpoolFile& spool) {
  spool.rewind();
  std::string text;
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) {
    text.append(reinterpret_cast<const char*>(data), count);
  }
  return text;
}

}  // namespace glifon

#endif  // GLIFON_TESTS_RUN_STREAM_FIXTURES_H_
