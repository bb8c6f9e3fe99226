// The spool written behind the run by a helper: the same bytes as written by the run itself,
// however they were put, and a failed write reported with the same message.

#include "io/spool_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "base/failure.h"
#include "io/byte_channel.h"

namespace glifon {
namespace {

std::string readAll(SpoolFile& spool) {
  spool.rewind();
  std::string text;
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) {
    text.append(reinterpret_cast<const char*>(data), count);
  }
  return text;
}

// The text put in pieces of random sizes, some a byte at a time.
void putInPieces(SpoolFile& spool, const std::string& text, std::mt19937& random) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t piece = std::min<std::size_t>(text.size() - at, random() % 100000);
    if (piece < 3) {
      for (std::size_t k = 0; k < piece; ++k) spool.put(static_cast<unsigned char>(text[at + k]));
    } else {
      spool.putBytes(reinterpret_cast<const unsigned char*>(text.data() + at), piece);
    }
    at += piece;
  }
}

TEST(SpoolFile, WrittenBehindHoldsWhatWasPut) {
  std::mt19937 random(18);
  const std::size_t lengths[] = {0,
                                 1,
                                 kChannelBufferSize - 1,
                                 kChannelBufferSize,
                                 kChannelBufferSize + 1,
                                 3 * kChannelBufferSize,
                                 17 * kChannelBufferSize + 5};
  for (std::size_t length : lengths) {
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    for (bool behind : {false, true}) {
      SpoolFile spool;
      spool.adopt(std::tmpfile());
      if (behind) spool.writeBehind();
      putInPieces(spool, text, random);
      EXPECT_EQ(spool.length(), length);
      spool.finishWriting();
      EXPECT_EQ(spool.length(), length);
      EXPECT_TRUE(readAll(spool) == text) << "length " << length << ", behind " << behind;
      EXPECT_TRUE(readAll(spool) == text) << "read twice, length " << length;
    }
  }
}

TEST(SpoolFile, AWriteThatFailsBehindEndsTheRunAsEver) {
  std::FILE* full = std::fopen("/dev/full", "r+b");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  std::fclose(full);
  const std::string text(10 * kChannelBufferSize, 'x');
  for (bool behind : {false, true}) {
    SpoolFile spool;
    spool.adopt(std::fopen("/dev/full", "r+b"));
    if (behind) spool.writeBehind();
    Failure failure;
    failure.status = -1;
    try {
      spool.putBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      spool.finishWriting();
    } catch (const Failure& f) {
      failure = f;
    }
    EXPECT_EQ(failure.status, 1) << "behind " << behind;
    EXPECT_EQ(failure.message, "Error writing tmpfile: No space left on device\n")
        << "behind " << behind;
  }
}

}  // namespace
}  // namespace glifon
