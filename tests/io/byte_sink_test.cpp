// The output channel and its sinks: every byte reaches the sink once and in order, across the
// channel's buffer, whatever the length; a stream's write error is a failure with the text
// the user sees.

#include "io/byte_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "io/byte_channel.h"
#include "io/memory_sink.h"
#include "io/stream_sink.h"

namespace glifon {
namespace {

// A sink that keeps the size of every block it was handed.
class BlockLog final : public ByteSink {
 public:
  void write(const unsigned char* data, std::size_t count) override {
    text.append(reinterpret_cast<const char*>(data), count);
    blocks.push_back(count);
  }
  void finish() override { ++finished; }
  std::string text;
  std::vector<std::size_t> blocks;
  int finished = 0;
};

TEST(ByteSink, EveryByteReachesTheSinkOnceInOrder) {
  std::mt19937 random(7);
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, kChannelBufferSize,
                             2 * kChannelBufferSize + kOutputSlack, std::size_t{1} << 20}) {
    SCOPED_TRACE(length);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random());
    BlockLog sink;
    OutputChannel out;
    out.open(sink);
    // Byte by byte, in blocks, and through reserve and commit, as the passes write.
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t step = std::min<std::size_t>(random() % 70000 + 1, text.size() - at);
      switch (random() % 3) {
        case 0:
          for (std::size_t i = 0; i < step; ++i) {
            out.writeByte(static_cast<unsigned char>(text[at + i]));
          }
          break;
        case 1:
          out.writeBytes(text.data() + at, step);
          break;
        default: {
          const std::size_t piece = std::min<std::size_t>(step, kChannelBufferSize);
          unsigned char* to = out.reserve(piece);
          std::memcpy(to, text.data() + at, piece);
          out.commit(to + piece);
          at += piece;
          continue;
        }
      }
      at += step;
    }
    EXPECT_EQ(out.textLength(), text.size());
    out.finish();
    EXPECT_EQ(sink.finished, 1);
    EXPECT_TRUE(sink.text == text);
    for (std::size_t block : sink.blocks) EXPECT_GT(block, 0u);
  }
}

TEST(ByteSink, MemoryGrowsWithTheText) {
  MemorySink sink;
  OutputChannel out;
  out.open(sink);
  const std::string text(5 * kChannelBufferSize + 3, 'x');
  out.writeBytes(text.data(), text.size());
  out.finish();
  EXPECT_EQ(std::string(sink.bytes().begin(), sink.bytes().end()), text);
}

TEST(ByteSink, FixedMemoryRefusesToGoPastItsEnd) {
  unsigned char memory[4] = {};
  ArraySink sink(memory, 3);
  sink.write(reinterpret_cast<const unsigned char*>("ab"), 2);
  EXPECT_THROW(sink.write(reinterpret_cast<const unsigned char*>("cd"), 2), std::length_error);
  EXPECT_EQ(sink.length(), 2u);
  EXPECT_EQ(memory[3], 0);
}

TEST(ByteSink, AStreamThatTakesNothingFailsWithTheUsersText) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  StreamSink sink(full, "/dev/full");
  OutputChannel out;
  out.open(sink);
  out.writeBytes("text\n", 5);
  Failure failure;
  failure.status = -1;
  try {
    out.finish();
  } catch (const Failure& f) {
    failure = f;
  }
  EXPECT_EQ(failure.status, 1);
  EXPECT_EQ(failure.message, "Error writing output file /dev/full\n" + errorLine(ENOSPC));
}

}  // namespace
}  // namespace glifon
