/*
 * Checks how input bytes are stored and counted in a spool, and how a spool's bytes are mapped on
 * their way out. Input from a temporary stream or from memory goes through an InputChannel;
 * spoolPass stores it in a SpoolFile and fills a histogram, and the stored bytes are read back and
 * compared. Several inputs are sized from kChannelBufferSize so that the bytes that matter fall on
 * either side of a refill.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "io/byte_channel.h"
#include "run/passes.h"
#include "io/spool_file.h"
#include "run/stream_fixtures.h"

namespace glifon {
namespace {

struct SpoolRun {
  std::string spooled;
  Histogram histogram;
};

// The histogram is reset first because the pass counts into it. The stream is closed before the
// spool is read back, so the result comes from the spool alone.
SpoolRun spoolFromStream(const std::string& input, SpoolSettings settings = {}) {
  std::FILE* in = streamOf(input);
  InputChannel channel;
  channel.openStream(in, "input");
  SpoolFile spool;
  spool.adopt(std::tmpfile());
  SpoolRun run;
  resetHistogram(run.histogram);
  spoolPass(channel, spool, run.histogram, settings);
  std::fclose(in);
  run.spooled = spoolContents(spool);
  return run;
}

// CRs that run up to an LF merge with it into one line end; a run that meets another byte or the
// end of the input gives one for each CR. So "a\r\n\rb" has two: the pair, then the lone CR.
TEST(SpoolPass, LineEnds) {
  const struct {
    std::string input;
    std::string spooled;
  } cases[] = {
      {"A\r\nB\rC\r", "A\nB\nC\n"},
      {"\r\r\n", "\n"},
      // CRs before another byte are a line end each: a blank line of a CR-only text stays.
      {"\r\rX", "\n\nX"},
      {"a\r\rb", "a\n\nb"},
      {"a\r\r\r\nb", "a\nb"},
      {"a\r\r", "a\n\n"},
      {"a\r\n\rb", "a\n\nb"},
      {"\n\n", "\n\n"},
      {"no end", "no end"},
      {"", ""},
      {"\r", "\n"},
      {std::string("a\x1a\0b", 4), std::string("a\x1a\0b", 4)},  // ordinary bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spoolFromStream(c.input).spooled, c.spooled) << "input " << c.input;
  }
}

TEST(SpoolPass, ClipboardKeepsLineEndsAsRead) {
  std::string text = "A\r\nB\rC";
  InputChannel channel;
  channel.openText(reinterpret_cast<unsigned char*>(text.data()), text.size());
  SpoolFile spool;
  spool.adopt(std::tmpfile());
  Histogram histogram;
  resetHistogram(histogram);
  SpoolSettings settings;
  settings.normaliseLineEnds = false;
  spoolPass(channel, spool, histogram, settings);
  EXPECT_EQ(spoolContents(spool), "A\r\nB\rC");
}

TEST(SpoolPass, CountsEveryUpperHalfByteStored) {
  std::string input;
  // Byte b occurs b % 7 + 1 times, so neighbouring counts differ and a shifted index would show:
  // 128 % 7 is 2, so record 0 must hold 3.
  for (int b = 0; b < 256; ++b) input.append(static_cast<std::size_t>(b % 7 + 1), static_cast<char>(b));
  const SpoolRun run = spoolFromStream(input);
  for (int k = 0; k < 128; ++k) {
    EXPECT_EQ(run.histogram.records[k].byte, 0x80 + k);
    EXPECT_EQ(run.histogram.records[k].count, (0x80 + k) % 7 + 1) << k;
  }
}

TEST(SpoolPass, TextLongerThanOneBufferWithCrOnTheBoundary) {
  // CR as the last byte of the first buffer load and LF as the first of the next.
  std::string input(kChannelBufferSize - 1, 'x');
  input += "\r\n\xE1\r";
  const SpoolRun run = spoolFromStream(input);
  EXPECT_EQ(run.spooled, std::string(kChannelBufferSize - 1, 'x') + "\n\xE1\n");
  EXPECT_EQ(run.histogram.records[0xE1 - 0x80].count, 1);
}

TEST(SpoolPass, RunsOfCrsAcrossARefill) {
  // The run starts in the first buffer load and goes on in the next, or fills it whole.
  const std::string filler(kChannelBufferSize - 2, 'x');
  // The filler leaves room for two bytes in the first load. A run of kChannelBufferSize + 9 CRs
  // puts 2 there, fills the second load and ends with 7 in the third; only the byte after them
  // tells whether they become one line end or one each.
  const struct {
    std::string tail;
    std::string spooled;
  } cases[] = {
      {"\r\r\rb", "\n\n\nb"},
      {"\r\r\r\nb", "\nb"},
      {"\r\r", "\n\n"},
      {"\r\r\n", "\n"},
      {std::string(kChannelBufferSize + 9, '\r') + "b", std::string(kChannelBufferSize + 9, '\n') + "b"},
      {std::string(kChannelBufferSize + 9, '\r') + "\nb", "\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.size());
    EXPECT_TRUE(spoolFromStream(filler + c.tail).spooled == filler + c.spooled);
  }
}

TEST(ByteChannel, TwoGiveBacksAcrossARefill) {
  std::string input(kChannelBufferSize, 'a');
  input.back() = 'f';
  input += "gh";
  std::FILE* in = streamOf(input);
  InputChannel channel;
  channel.openStream(in, "input");
  for (std::size_t i = 0; i + 1 < kChannelBufferSize; ++i) ASSERT_EQ(channel.readByte(), 'a');
  const int f = channel.readByte();  // last byte of the first load
  const int g = channel.readByte();  // first byte of the second
  ASSERT_EQ(f, 'f');
  ASSERT_EQ(g, 'g');
  // The last byte read goes back first, so that f comes out ahead of g. f came from the load
  // before, so it must be taken back even after the refill.
  channel.unreadByte(g);
  channel.unreadByte(f);
  EXPECT_EQ(channel.readByte(), 'f');
  EXPECT_EQ(channel.readByte(), 'g');
  EXPECT_EQ(channel.readByte(), 'h');
  EXPECT_EQ(channel.readByte(), -1);
  std::fclose(in);
}

TEST(ByteChannel, EndOfInputStaysAndGiveBackOfItIsNothing) {
  std::FILE* in = streamOf("xy");
  InputChannel channel;
  channel.openStream(in, "input");
  EXPECT_EQ(channel.readByte(), 'x');
  EXPECT_EQ(channel.readByte(), 'y');
  EXPECT_EQ(channel.readByte(), -1);
  channel.unreadByte(-1);
  EXPECT_EQ(channel.readByte(), -1);
  // Bytes can still be given back once the end was seen, and the end is reported again after them.
  channel.unreadByte('y');
  channel.unreadByte('x');
  EXPECT_EQ(channel.readByte(), 'x');
  EXPECT_EQ(channel.readByte(), 'y');
  EXPECT_EQ(channel.readByte(), -1);
  EXPECT_EQ(channel.readByte(), -1);
  std::fclose(in);
}

TEST(ByteChannel, TextModeGivesBackIntoTheTextAndNeverStartsOver) {
  std::string text = "ab";
  InputChannel channel;
  channel.openText(reinterpret_cast<unsigned char*>(text.data()), text.size());
  EXPECT_EQ(channel.readByte(), 'a');
  EXPECT_EQ(channel.readByte(), 'b');
  EXPECT_EQ(channel.readByte(), -1);
  // Both bytes are read, so the position is 2; giving back steps to 1 and stores z there, over the
  // b in the caller's own string.
  channel.unreadByte('z');
  EXPECT_EQ(text, "az");
  EXPECT_EQ(channel.readByte(), 'z');
  EXPECT_EQ(channel.readByte(), -1);
  EXPECT_EQ(channel.readByte(), -1);
}

TEST(OutputPass, ThroughDecodeAndOutputMaps) {
  SpoolFile spool;
  spool.adopt(std::tmpfile());
  const std::string text = "A\n\xE1\xC1 z";  // koi8 А а
  spool.putBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  spool.finishWriting();
  for (int pass = 0; pass < 2; ++pass) {  // every pass starts from the first byte
    // A fresh buffer for each pass keeps the first pass's bytes from standing in for the second's.
    // One byte goes out for each byte in, hence the size.
    std::string memory(text.size(), '\0');
    OutputChannel output;
    output.openText(reinterpret_cast<unsigned char*>(memory.data()), memory.size());
    outputPass(spool, CodeTables[1].fromPage, CodeTables[2].toPage, output);
    output.finish();
    EXPECT_EQ(memory, "A\n\xC0\xE0 z");  // cp1251 А а
    EXPECT_EQ(output.textLength(), text.size());
  }
}

}  // namespace
}  // namespace glifon
