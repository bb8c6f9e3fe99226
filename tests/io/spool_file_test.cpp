// The spool: a text is read back whole and from its first byte every time, whether it stayed
// in the buffer (it fits) or went to the file (it outgrew the buffer).

#include "io/spool_file.h"

#include <gtest/gtest.h>

#include <string>

#include "io/byte_channel.h"
#include "run/stream_fixtures.h"

namespace glifon {
namespace {

std::string textOf(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 7) % 256);
  return text;
}

TEST(SpoolFile, TextIsReadBackWholeFromTheBufferOrTheFile) {
  const struct {
    std::size_t size;
    bool inFile;
  } cases[] = {
      {0, false},
      {1, false},
      {1000, false},
      {kChannelBufferSize - 1, false},
      {kChannelBufferSize, false},
      {kChannelBufferSize + 1, true},
      {3 * kChannelBufferSize + 17, true},
  };
  for (const auto& c : cases) {
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::to_string(c.size) + (byteByByte ? " put" : " putBytes"));
      const std::string text = textOf(c.size);
      SpoolFile spool;
      spool.create();
      if (byteByByte) {
        for (const char b : text) spool.put(static_cast<unsigned char>(b));
      } else {
        spool.putBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      }
      spool.finishWriting();
      EXPECT_EQ(spool.file() != nullptr, c.inFile);
      EXPECT_EQ(spool.length(), c.size);
      // Every output pass reads it all again.
      EXPECT_TRUE(spoolContents(spool) == text);
      EXPECT_TRUE(spoolContents(spool) == text);
    }
  }
}

}  // namespace
}  // namespace glifon
