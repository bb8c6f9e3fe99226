// The spool: a text is read back whole and from its first byte every time, whether it stayed
// in the buffer (it fits) or went to the file (it outgrew the buffer), and whether the run
// wrote it or a helper wrote it behind the run; a failed write is reported with the same
// message either way.

#include "io/spool_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "base/failure.h"
#include "io/byte_channel.h"
#include "run/stream_fixtures.h"

namespace glifon {
namespace {

// Drives SpoolFile through its life in a fixed order: create or adopt, then where wanted
// writeBehind and countWith, then put or putBytes, and finishWriting before the text is read back.
// The expected text stays in memory and is compared with spoolContents and length, with sizes
// chosen around kChannelBufferSize, where a text moves from the buffer to the file. Inputs come
// from a formula, a repeated letter or generators with fixed seeds, so a failing case comes back
// on the next run, and SCOPED_TRACE names the combination in most tests. CountingCounter is the
// test's own SpoolCounter, its totals compared with counts taken straight from the text.
std::string textOf(std::size_t size) {
  std::string text(size, '\0');
  // The i / 7 term keeps the pattern from repeating every 256 bytes: it repeats after 896, so a
  // piece misplaced by 256 bytes shows. Bytes 0, 1, 2 and 7 are 0, 131, 6 and 150.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 7) % 256);
  return text;
}

TEST(SpoolFile, TextIsReadBackWholeFromTheBufferOrTheFile) {
  const struct {
    std::size_t size;
    // Exactly kChannelBufferSize bytes still fit; one more byte sends the text to the file.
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
      // After create() there is no file until the text outgrows the buffer, so a null file() shows
      // which way the text went.
      EXPECT_EQ(spool.file() != nullptr, c.inFile);
      EXPECT_EQ(spool.length(), c.size);
      // Every output pass reads it all again.
      EXPECT_TRUE(spoolContents(spool) == text);
      EXPECT_TRUE(spoolContents(spool) == text);
    }
  }
}

// The text put in pieces of random sizes, some a byte at a time.
void putInPieces(SpoolFile& spool, const std::string& text, std::mt19937& random) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A draw of 0 puts nothing and the loop draws again; the minimum keeps the last piece inside
    // the text.
    const std::size_t piece = std::min<std::size_t>(text.size() - at, random() % 100000);
    // Draws of 1 or 2 are rare, so this branch is mostly reached by the tail: a text of length 1
    // always goes through put.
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
      for (bool created : {false, true}) {
        SCOPED_TRACE("length " + std::to_string(length) + (behind ? ", behind" : "") +
                     (created ? ", file made when needed" : ", file adopted"));
        SpoolFile spool;
        if (created) {
          spool.create();
        } else {
          spool.adopt(std::tmpfile());
        }
        // Comes after create or adopt and before the first byte is put, as in the other tests
        // here.
        if (behind) spool.writeBehind();
        putInPieces(spool, text, random);
        // Length counts what was put, so it must be right even before finishWriting, when the
        // helper may still have blocks to write.
        EXPECT_EQ(spool.length(), length);
        spool.finishWriting();
        EXPECT_EQ(spool.length(), length);
        // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of many buffers.
        EXPECT_TRUE(spoolContents(spool) == text);
        EXPECT_TRUE(spoolContents(spool) == text);
      }
    }
  }
}

// Writing started again (a file that changed while its blocks were read at once) drops what
// was written, in the buffer, in the file or handed to the helper.
TEST(SpoolFile, WritingStartedAgainHoldsOnlyWhatCameAfter) {
  // Leftovers of this text stand out: they are 'a', while the second text begins 0, 131, 6.
  const std::string first(5 * kChannelBufferSize + 3, 'a');
  for (const std::size_t before : {std::size_t{0}, std::size_t{10}, first.size()}) {
    // The shorter second texts matter most: after more than five buffers, 7 new bytes must give a
    // length of 7 with no old tail, and 0 must give an empty text.
    for (const std::size_t after : {std::size_t{0}, std::size_t{7}, 2 * kChannelBufferSize + 1}) {
      for (bool behind : {false, true}) {
        SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(after) +
                     (behind ? ", behind" : ""));
        SpoolFile spool;
        spool.create();
        if (behind) spool.writeBehind();
        spool.putBytes(reinterpret_cast<const unsigned char*>(first.data()), before);
        spool.restartWriting();
        const std::string second = textOf(after);
        spool.putBytes(reinterpret_cast<const unsigned char*>(second.data()), second.size());
        spool.finishWriting();
        EXPECT_EQ(spool.length(), after);
        EXPECT_TRUE(spoolContents(spool) == second);
      }
    }
  }
}

TEST(SpoolFile, AWriteThatFailsBehindEndsTheRunAsEver) {
  // The mode "r+b" fails where the device is missing, while a "w" mode could create an ordinary
  // file there, on which the writes would succeed.
  std::FILE* full = std::fopen("/dev/full", "r+b");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  std::fclose(full);
  // More than the buffer holds, so writes to the device must be tried.
  const std::string text(10 * kChannelBufferSize, 'x');
  for (bool behind : {false, true}) {
    SpoolFile spool;
    spool.adopt(std::fopen("/dev/full", "r+b"));
    if (behind) spool.writeBehind();
    Failure failure;
    // Neither 0 nor the expected 1, so a run in which nothing is thrown fails the check below.
    failure.status = -1;
    try {
      spool.putBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      // Inside the try as well, since a failure behind the run may not surface until the writing
      // is finished.
      spool.finishWriting();
    } catch (const Failure& f) {
      failure = f;
    }
    EXPECT_EQ(failure.status, 1) << "behind " << behind;
    EXPECT_EQ(failure.message, "Error writing tmpfile: No space left on device\n")
        << "behind " << behind;
  }
}

// Counts each byte value handed to it.
struct CountingCounter final : SpoolCounter {
  // Adds to the totals of earlier calls, so the text may come in pieces of any size. The bytes are
  // unsigned, which keeps the index within 0 to 255.
  void count(const unsigned char* data, std::size_t size) override {
    for (std::size_t i = 0; i < size; ++i) ++counts[data[i]];
    bytes += size;
  }
  std::size_t counts[256] = {};
  std::size_t bytes = 0;
};

// Every byte put from where counting starts is counted once, whether the text stays in the
// buffer, goes to the file or is written (and counted) behind by a helper; nothing before is
// counted.
TEST(SpoolFile, CountsEveryBytePutFromWhereCountingStartsOnce) {
  std::mt19937 random(1818);
  const std::size_t large = 5 * 256 * 1024 + 3 * kChannelBufferSize + 17;
  const struct {
    std::size_t length;
    std::size_t countFrom;  // length + 1: never
  } cases[] = {
      {0, 0},
      {1, 0},
      {1, 1},
      {1000, 999},
      {kChannelBufferSize, 0},
      {kChannelBufferSize, kChannelBufferSize},
      {kChannelBufferSize + 1, kChannelBufferSize},
      {3 * kChannelBufferSize + 5, 0},
      {3 * kChannelBufferSize + 5, kChannelBufferSize + 9},
      {large, 0},
      {large, 7},
      {large, kChannelBufferSize},
      {large, 256 * 1024 + kChannelBufferSize + 1},
      {large, large},
      {large, large + 1},
  };
  for (const auto& c : cases) {
    std::string text(c.length, '\0');
    for (char& b : text) b = static_cast<char>(random() % 256);
    std::size_t expected[256] = {};
    for (std::size_t i = c.countFrom; i < c.length; ++i) {
      ++expected[static_cast<unsigned char>(text[i])];
    }
    // Guards the unsigned subtraction: with countFrom at length + 1 it would wrap round to a huge
    // number instead of giving 0.
    const std::size_t expectedBytes = c.countFrom < c.length ? c.length - c.countFrom : 0;
    for (const bool behind : {false, true}) {
      for (const bool byteByByte : {false, true}) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " from " + std::to_string(c.countFrom) +
                     (behind ? ", behind" : "") + (byteByByte ? ", put" : ""));
        // Declared before the spool, so it is destroyed after it and the pointer given to
        // countWith outlives the spool.
        CountingCounter counter;
        SpoolFile spool;
        spool.create();
        if (behind) spool.writeBehind();
        // Naming the counter does not start the counting: where countFromHere is never called, 0
        // bytes are expected.
        spool.countWith(&counter);
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        // For the case that never counts this is the whole length, and the rest below is empty.
        const std::size_t head = std::min(c.countFrom, c.length);
        if (byteByByte) {
          for (std::size_t i = 0; i < c.length; ++i) {
            if (i == c.countFrom) spool.countFromHere();
            spool.put(bytes[i]);
          }
          // The loop ends at length - 1, so a start right at the end, as in {0, 0} or {1, 1}, has
          // to be made here.
          if (c.countFrom == c.length) spool.countFromHere();
        } else {
          spool.putBytes(bytes, head);
          if (c.countFrom <= c.length) spool.countFromHere();
          // Takes a single draw from random however many pieces are cut, so the texts of later
          // cases do not depend on the cutting.
          std::mt19937 pieces(static_cast<unsigned>(random()));
          const std::string rest = text.substr(head);
          putInPieces(spool, rest, pieces);
        }
        // The counter is read only after this call, when the helper's share must have been counted
        // too.
        spool.finishWriting();
        EXPECT_TRUE(spoolContents(spool) == text);
        EXPECT_EQ(counter.bytes, expectedBytes);
        for (int b = 0; b < 256; ++b) {
          // ASSERT stops at the first wrong value instead of reporting up to 256 of them.
          ASSERT_EQ(counter.counts[b], expected[b]) << "byte " << b;
        }
      }
    }
  }
}

// Bytes that writing started again drops were put, and are counted all the same.
TEST(SpoolFile, BytesDroppedByWritingStartedAgainAreCounted) {
  const std::string first = textOf(2 * 256 * 1024 + 3 * kChannelBufferSize + 11);
  const std::string second = textOf(kChannelBufferSize + 5);
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "behind" : "by the run");
    CountingCounter counter;
    SpoolFile spool;
    spool.create();
    if (behind) spool.writeBehind();
    spool.countWith(&counter);
    spool.countFromHere();
    spool.putBytes(reinterpret_cast<const unsigned char*>(first.data()), first.size());
    // Counting goes on across the restart without a second countFromHere.
    spool.restartWriting();
    spool.putBytes(reinterpret_cast<const unsigned char*>(second.data()), second.size());
    spool.finishWriting();
    EXPECT_TRUE(spoolContents(spool) == second);
    // With B for kChannelBufferSize, 524288 + 3B + 11 dropped bytes and B + 5 kept ones make
    // 524288 + 4B + 16, though the spool holds only the last B + 5.
    EXPECT_EQ(counter.bytes, first.size() + second.size());
  }
}

}  // namespace
}  // namespace glifon
