#include "transform/quoted_printable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "detect/histogram.h"
#include "run/byte_channel.h"
#include "run/passes.h"
#include "run/spool_file.h"

namespace glifon {
namespace {

TEST(QuotedPrintable, DigitHelpersAgreeWithTheLibrary) {
  for (int c = -1; c < 256; ++c) {
    const bool expected = c > 0 && std::strchr("0123456789ABCDEFabcdef", c) != nullptr;
    EXPECT_EQ(isHexDigit(c), expected) << c;
    const int upper = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    EXPECT_EQ(asciiUpper(c), upper) << c;
  }
  const char digits[] = "0123456789ABCDEFabcdef";
  for (const char* f = digits; *f != '\0'; ++f) {
    for (const char* g = digits; *g != '\0'; ++g) {
      const char pair[] = {*f, *g, '\0'};
      EXPECT_EQ(hexPairValue(*f, *g), std::strtol(pair, nullptr, 16)) << pair;
    }
  }
}

// Everything the channel still delivers, up to and including two reads of the end.
std::string drain(InputChannel& in, bool* endRepeats) {
  std::string rest;
  int c;
  while ((c = in.readByte()) >= 0) rest += static_cast<char>(c);
  *endRepeats = in.readByte() == -1;
  return rest;
}

struct EscapeCase {
  const char* after;  // the bytes after the special character
  bool seenBefore;
  int answer;
  const char* rest;  // what the channel delivers next
  bool seenAfter;
};

TEST(QuotedPrintable, DecodeEscapeAnswersAndGivesBack) {
  const EscapeCase cases[] = {
      {"41x", false, 'A', "x", true},
      {"c3", false, 0xC3, "", true},
      {"aF", false, 0xAF, "", true},
      {"3D41", false, '=', "41", true},  // the decoded '=' is the answer, not read again
      {"G1", false, '=', "G1", false},
      {"4g", false, '=', "4g", false},
      {"4", false, '=', "4", false},  // the end of input after the digit is not given back
      {"", false, '=', "", false},
      {"=41", false, '=', "=41", false},
      {"4=41", false, '=', "4=41", false},
      {"\r\ndef", false, '=', "\r\ndef", false},  // no soft break before the first escape
      {"\ndef", false, '=', "\ndef", false},
      {"\r\ndef", true, kQpNoByte, "def", true},
      {"\ndef", true, kQpNoByte, "def", true},
      {"\n\ndef", true, kQpNoByte, "def", true},
      {"\r\rdef", true, kQpNoByte, "def", true},
      {"\n\r\nx", true, kQpNoByte, "\nx", true},  // only one line-end byte after the first
      {"\n", true, kQpNoByte, "", true},
      {"\r", true, kQpNoByte, "", true},
      {"x", true, '=', "x", true},
      {"", true, '=', "", true},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.after)));
    std::vector<unsigned char> text(c.after, c.after + std::strlen(c.after));
    InputChannel in;
    in.openText(text.data(), text.size());
    QpState state;
    state.escapeSeen = c.seenBefore;
    EXPECT_EQ(decodeQpEscape(in, '=', state), c.answer);
    EXPECT_EQ(state.escapeSeen, c.seenAfter);
    bool endRepeats = false;
    EXPECT_EQ(drain(in, &endRepeats), c.rest);
    EXPECT_TRUE(endRepeats);
  }
}

TEST(QuotedPrintable, AnswersTheChosenSpecialCharacter) {
  unsigned char text[] = {'G', '1'};
  InputChannel in;
  in.openText(text, sizeof text);
  QpState state;
  EXPECT_EQ(decodeQpEscape(in, '%', state), '%');
  bool endRepeats = false;
  EXPECT_EQ(drain(in, &endRepeats), "G1");
}

// Runs the first pass over bytes and returns what it stored.
std::string spoolOf(InputChannel& in, const SpoolSettings& settings, Histogram* histogram) {
  SpoolFile spool;
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  spool.adopt(file);
  resetHistogram(*histogram);
  spoolPass(in, spool, *histogram, settings);
  spool.rewind();
  std::string stored;
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) {
    stored.append(reinterpret_cast<const char*>(data), count);
  }
  return stored;
}

std::string spoolOfText(const std::string& input, const SpoolSettings& settings,
                        Histogram* histogram) {
  std::vector<unsigned char> text(input.begin(), input.end());
  InputChannel in;
  in.openText(text.data(), text.size());
  return spoolOf(in, settings, histogram);
}

SpoolSettings qpSettings(unsigned char special = '=') {
  SpoolSettings settings;
  settings.qpDecode = true;
  settings.qpChar = special;
  return settings;
}

struct SpoolCase {
  std::string input;
  std::string stored;
};

TEST(QuotedPrintable, FirstPassStoresTheDecodedText) {
  const SpoolCase cases[] = {
      {"=41", "A"},
      {"=c3", "\xC3"},
      {"=3D41", "=41"},
      {"=G1", "=G1"},
      {"x=4", "x=4"},
      {"x=", "x="},
      {"==41", "=A"},
      {"=4=41", "=4A"},
      // Before the first escape a '=' at the end of a line is an ordinary character.
      {"abc=\r\ndef", "abc=\ndef"},
      {"abc=\ndef", "abc=\ndef"},
      {"=41=\r\ndef", "Adef"},
      {"=41=\ndef", "Adef"},
      {"=41=\n\ndef", "Adef"},
      {"x=\ny=41=\nz", "x=\nyAz"},
      // The third line-end byte is the pass's own again: '=' was its previous byte.
      {"=41=\r\r\ndef", "A\ndef"},
      {"=41=", "A="},
      {"=41=\r", "A"},
      {"=41=\n", "A"},
      // A decoded CR is the previous byte for the line-end rule like a read one.
      {"=0Dx", "\r\nx"},
      {"=0D=0A", "\r\n\n"},
      {"=0D\nx", "\r\nx"},
      {"=0D", "\r\n"},
  };
  for (const SpoolCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Histogram histogram;
    EXPECT_EQ(spoolOfText(c.input, qpSettings(), &histogram), c.stored);
  }
}

TEST(QuotedPrintable, ChosenSpecialCharacterAndDecodingOff) {
  Histogram histogram;
  EXPECT_EQ(spoolOfText("%41=41%", qpSettings('%'), &histogram), "A=41%");
  EXPECT_EQ(spoolOfText("=41=\ndef", SpoolSettings(), &histogram), "=41=\ndef");
  // A special character in the upper half is compared as an unsigned byte.
  EXPECT_EQ(spoolOfText(std::string("\xA7") + "41\xA7", qpSettings(0xA7), &histogram), "A\xA7");
}

TEST(QuotedPrintable, DecodedBytesAreCounted) {
  Histogram histogram;
  EXPECT_EQ(spoolOfText("=c3=C3\xC3=3D", qpSettings(), &histogram), "\xC3\xC3\xC3=");
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(histogram.records[b - 0x80].count, b == 0xC3 ? 3 : 0) << b;
  }
}

// The give-backs must work wherever the channel's buffer ends: each tail is placed so that
// the boundary between two loads falls before each of its bytes in turn.
TEST(QuotedPrintable, GiveBacksAcrossARefill) {
  const SpoolCase tails[] = {
      {"=4Z", "=4Z"}, {"=G1", "=G1"}, {"==41", "=A"},  {"=41", "A"},
      {"=\r\nX", "X"}, {"=\n\nX", "X"}, {"=\nX", "X"}, {"=4", "=4"},
  };
  for (const SpoolCase& tail : tails) {
    for (std::size_t k = 0; k <= tail.input.size(); ++k) {
      SCOPED_TRACE(testing::PrintToString(tail.input) + " boundary before byte " +
                   std::to_string(k));
      // "=41" first, so that soft breaks count.
      const std::string filler(kChannelBufferSize - k - 3, 'x');
      const std::string input = "=41" + filler + tail.input + "|zz";
      std::FILE* file = std::tmpfile();
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
      std::rewind(file);
      InputChannel in;
      in.openStream(file, "tail");
      Histogram histogram;
      const std::string stored = spoolOf(in, qpSettings(), &histogram);
      // Only the end is worth showing: the filler is the same on both sides.
      ASSERT_GE(stored.size(), filler.size());
      EXPECT_EQ(stored.substr(0, 1 + filler.size()), "A" + filler);
      EXPECT_EQ(stored.substr(1 + filler.size()), tail.stored + "|zz");
      std::fclose(file);
    }
  }
}

}  // namespace
}  // namespace glifon
