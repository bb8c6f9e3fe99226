#include "transform/quoted_printable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "detect/histogram.h"
#include "io/byte_channel.h"
#include "run/passes.h"
#include "io/spool_file.h"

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
      {"\n\rdef", true, kQpNoByte, "def", true},
      // Two LFs or two CRs are two line ends: the second is a line of the text.
      {"\n\ndef", true, kQpNoByte, "\ndef", true},
      {"\r\rdef", true, kQpNoByte, "\rdef", true},
      {"\r\r\ndef", true, kQpNoByte, "\r\ndef", true},
      {"\n\r\nx", true, kQpNoByte, "\nx", true},  // only one line-end byte after the first
      {"\r\n\r\nx", true, kQpNoByte, "\r\nx", true},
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
      {"=41=\n\rdef", "Adef"},
      // A second LF, or CR, is the text's own line end: the blank line after the break stays.
      {"=41=\n\ndef", "A\ndef"},
      {"=41=\r\rdef", "A\ndef"},
      {"=41=\n\n\ndef", "A\n\ndef"},
      {"x=\ny=41=\nz", "x=\nyAz"},
      // The CR after the first is the pass's own again, and its run ends at the LF.
      {"=41=\r\r\ndef", "A\ndef"},
      {"=41=", "A="},
      {"=41=\r", "A"},
      {"=41=\n", "A"},
      // A decoded CR is the previous byte for the line-end rule like a read one.
      {"=0Dx", "\r\nx"},
      {"=0D=0A", "\r\n\n"},
      {"=0D\nx", "\r\nx"},
      {"=0D", "\r\n"},
      // A decoded CR and the CRs read after it: one line end before an LF, else an LF each.
      {"=0D\r\nx", "\r\nx"},
      {"=0D\rx", "\r\n\nx"},
  };
  for (const SpoolCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    Histogram histogram;
    EXPECT_EQ(spoolOfText(c.input, qpSettings(), &histogram), c.stored);
  }
}

TEST(QuotedPrintable, SoftLineBreaksWithTheClipboardsLineEnds) {
  // The line-end rule is off: what a soft break leaves stays as it is, CRs included.
  const SpoolCase cases[] = {
      {"=41=\n\nX", "A\nX"},
      {"=41=\r\rX", "A\rX"},
      {"=41=\r\nX", "AX"},
      {"=41=\n\rX", "AX"},
      {"=41=\r\n\r\nX", "A\r\nX"},
      {"=41=\r\r\nX", "A\r\nX"},
      {"=41 a\r\rb\r\n", "A a\r\rb\r\n"},
      {"=0Dx", "\rx"},
  };
  for (const SpoolCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    SpoolSettings settings = qpSettings();
    settings.normaliseLineEnds = false;
    Histogram histogram;
    EXPECT_EQ(spoolOfText(c.input, settings, &histogram), c.stored);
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
      {"=\r\nX", "X"}, {"=\n\nX", "\nX"}, {"=\nX", "X"},   {"=4", "=4"},
      {"=\n\rX", "X"}, {"=\r\rX", "\nX"}, {"=0D\rx", "\r\n\nx"},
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

struct BlockCase {
  std::string block;
  bool stopAtCr;
  bool seenBefore;
  std::string written;
  std::size_t read;  // bytes gone over
  QpBlockStop stop;
  bool seenAfter;
};

TEST(QuotedPrintable, BlockDecodeStopsWhereTheChannelOrTheLineEndRuleIsNeeded) {
  using S = QpBlockStop;
  const BlockCase cases[] = {
      {"=C1=e4x", true, false, "\xC1\xE4x", 7, S::kEnd, true},
      {"a=4Gb", true, false, "a=4Gb", 5, S::kEnd, false},
      {"=G1", true, false, "=G1", 3, S::kEnd, false},
      {"==41", true, false, "=A", 4, S::kEnd, true},
      {"=3D41", true, false, "=41", 5, S::kEnd, true},  // a decoded '=' is text
      {"=\nx", true, false, "=\nx", 3, S::kEnd, false},  // no soft break before an escape
      {"=\nx", true, true, "x", 3, S::kEnd, true},
      {"=\r\nx", true, true, "x", 4, S::kEnd, true},
      {"=\n\rx", true, true, "x", 4, S::kEnd, true},
      {"=\n\nx", true, true, "\nx", 4, S::kEnd, true},
      {"=\r\rx", true, true, "", 2, S::kCarriageReturn, true},
      {"=\r\rx", false, true, "\rx", 4, S::kEnd, true},
      {"a\r\nb", true, false, "a\nb", 4, S::kEnd, false},
      {"a\r\nb", false, false, "a\r\nb", 4, S::kEnd, false},
      {"a\rb", true, false, "a", 1, S::kCarriageReturn, false},
      {"a\r", true, false, "a", 1, S::kCarriageReturn, false},
      {"a\r\r\nb", true, false, "a", 1, S::kCarriageReturn, false},
      {"x=0Dy", true, false, "x\r", 4, S::kDecodedCr, true},
      {"x=0Dy", false, false, "x\ry", 5, S::kEnd, true},
      {"x=0Ay", true, false, "x\ny", 5, S::kEnd, true},
      {"ab=4", true, true, "ab", 2, S::kShortEscape, true},
      {"ab=", true, true, "ab", 2, S::kShortEscape, true},
      {"ab=\n", true, true, "ab", 2, S::kShortEscape, true},
      {"", true, false, "", 0, S::kEnd, false},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.block) + (c.stopAtCr ? " stopping at CRs" : ""));
    std::string block = c.block;
    unsigned char* const from = reinterpret_cast<unsigned char*>(block.data());
    QpState state;
    state.escapeSeen = c.seenBefore;
    const QpBlockResult done = decodeQpBlock(from, from + block.size(), '=', c.stopAtCr, state);
    EXPECT_EQ(block.substr(0, static_cast<std::size_t>(done.written - from)), c.written);
    EXPECT_EQ(static_cast<std::size_t>(done.read - from), c.read);
    EXPECT_EQ(done.stop, c.stop);
    EXPECT_EQ(state.escapeSeen, c.seenAfter);
  }
}

TEST(QuotedPrintable, BlockDecodeAgreesWithTheEscapeStepForEveryPair) {
  // The special character followed by every two other bytes, within a block and with a byte
  // after: the block decode gives what decodeQpEscape answers and leaves the same rest.
  for (int seen = 0; seen < 2; ++seen) {
    for (int f = 0; f < 256; ++f) {
      for (int g = 0; g < 256; ++g) {
        // A special character given back starts an escape of its own: the cases above.
        if (f == '=' || g == '=') continue;
        const std::string input = {'=', static_cast<char>(f), static_cast<char>(g), 'z'};
        std::string viaChannel = input.substr(1);
        InputChannel in;
        in.openText(reinterpret_cast<unsigned char*>(viaChannel.data()), viaChannel.size());
        QpState expectedState;
        expectedState.escapeSeen = seen != 0;
        const int answer = decodeQpEscape(in, '=', expectedState);
        std::string expected;
        if (answer != kQpNoByte) expected += static_cast<char>(answer);
        bool endRepeats = false;
        expected += drain(in, &endRepeats);

        std::string block = input;
        unsigned char* const from = reinterpret_cast<unsigned char*>(block.data());
        QpState state;
        state.escapeSeen = seen != 0;
        const QpBlockResult done = decodeQpBlock(from, from + block.size(), '=', false, state);
        ASSERT_EQ(done.stop, QpBlockStop::kEnd) << f << " " << g;
        ASSERT_EQ(block.substr(0, static_cast<std::size_t>(done.written - from)), expected)
            << f << " " << g << " seen " << seen;
        ASSERT_EQ(state.escapeSeen, expectedState.escapeSeen) << f << " " << g;
      }
    }
  }
}

// Escapes of every value and case, soft breaks, escapes that are none, CRs and plain runs,
// mixed so that some groups of sixteen are all escapes and text and others are not.
std::string mixedEscapes(std::mt19937& random, std::size_t length) {
  static const char kDigits[] = "0123456789ABCDEFabcdef";
  static const char* const kOthers[] = {"=\n", "=\r\n", "=\r", "=G1", "=4", "==", "\r\n",
                                        "\r", "\n", "=0D", "=0d", "=0A", "=3D", "\x0D\x0D"};
  std::string text;
  const unsigned oddsOfOthers = 4 + random() % 60;
  while (text.size() < length) {
    const unsigned pick = random() % oddsOfOthers;
    if (pick == 0) {
      text += kOthers[random() % (sizeof kOthers / sizeof kOthers[0])];
    } else if (pick % 2 == 0) {
      text += '=';
      text += kDigits[random() % 22];
      text += kDigits[random() % 22];
    } else {
      text += static_cast<char>(random() % 3 == 0 ? 0x20 : 'a' + random() % 26);
    }
  }
  text.resize(length);
  return text;
}

// The block decode and the plain one over the same text: where they stop, what they read and
// wrote, and whether an escape was seen.
void expectBlockDecodeMatchesThePlainOne(const std::string& text, unsigned char special,
                                         bool stopAtCr, bool seen) {
  std::string a = text;
  std::string b = text;
  unsigned char* const pa = reinterpret_cast<unsigned char*>(a.data());
  unsigned char* const pb = reinterpret_cast<unsigned char*>(b.data());
  QpState stateA;
  QpState stateB;
  stateA.escapeSeen = stateB.escapeSeen = seen;
  const QpBlockResult fast = decodeQpBlock(pa, pa + a.size(), special, stopAtCr, stateA);
  const QpBlockResult plain = decodeQpBlockPlain(pb, pb + b.size(), special, stopAtCr, stateB);
  SCOPED_TRACE(testing::PrintToString(text) + " special " + std::to_string(special) +
               (stopAtCr ? " stopping at CRs" : ""));
  ASSERT_EQ(fast.stop, plain.stop);
  ASSERT_EQ(fast.read - pa, plain.read - pb);
  ASSERT_EQ(a.substr(0, static_cast<std::size_t>(fast.written - pa)),
            b.substr(0, static_cast<std::size_t>(plain.written - pb)));
  ASSERT_EQ(stateA.escapeSeen, stateB.escapeSeen);
}

TEST(QuotedPrintable, BlockDecodeMatchesThePlainOneOnRandomBlocks) {
  std::mt19937 random(4242);
  for (int round = 0; round < 6000; ++round) {
    const std::string text = mixedEscapes(random, random() % 200);
    // The usual '=', line-end bytes, and special characters that are hexadecimal digits.
    const unsigned char special = round % 7 == 0    ? '\n'
                                  : round % 11 == 0 ? '\r'
                                  : round % 13 == 0 ? 'a'
                                  : round % 17 == 0 ? '4'
                                                    : '=';
    const bool stopAtCr = round % 3 != 0;
    const bool seen = round % 5 == 0;
    ASSERT_NO_FATAL_FAILURE(expectBlockDecodeMatchesThePlainOne(text, special, stopAtCr, seen));
  }
}

// What an encoder writes between line ends, by pick (below 16): an escape of two hex digits
// of either case for 11 of 16, else a space or a letter. Returns how many bytes it added.
std::size_t appendEscapeOrLetter(std::mt19937& random, unsigned pick, std::string& text) {
  static const char kDigits[] = "0123456789ABCDEFabcdef";
  if (pick < 11) {
    text += '=';
    text += kDigits[random() % 22];
    text += kDigits[random() % 22];
    return 3;
  }
  text += pick < 13 ? ' ' : static_cast<char>('a' + random() % 26);
  return 1;
}

// Text as an encoder writes it: nearly every byte an escape, words and spaces between them,
// lines cut by soft breaks (of every line-end form) at a width that moves them across the
// groups the decode takes at a time, hard line ends, and once in a while something that is
// no escape.
std::string encodedLines(std::mt19937& random, std::size_t length) {
  static const char* const kSoftBreaks[] = {"=\n", "=\r\n", "=\n\r", "=\r"};
  static const char* const kOdd[] = {"=G1", "=4", "==", "\r", "\r\r\n", "=0D", "=\n\n"};
  std::string text;
  const std::size_t width = 8 + random() % 90;
  const unsigned oddsOfOdd = 50 + random() % 400;
  std::size_t line = 0;
  while (text.size() < length) {
    const unsigned pick = random() % 16;
    if (random() % oddsOfOdd == 0) {
      text += kOdd[random() % (sizeof kOdd / sizeof kOdd[0])];
    } else if (line >= width) {
      text += random() % 8 == 0 ? (random() % 2 == 0 ? "\n" : "\r\n")
                                : kSoftBreaks[random() % 8 < 5 ? 0 : random() % 4];
      line = 0;
    } else {
      line += appendEscapeOrLetter(random, pick, text);
    }
  }
  text.resize(length);
  return text;
}

TEST(QuotedPrintable, BlockDecodeMatchesThePlainOneOnEncodedLines) {
  std::mt19937 random(7676);
  for (int round = 0; round < 4000; ++round) {
    const std::string text = encodedLines(random, random() % 700);
    const bool stopAtCr = round % 3 != 0;
    const bool seen = round % 4 == 0;
    ASSERT_NO_FATAL_FAILURE(expectBlockDecodeMatchesThePlainOne(text, '=', stopAtCr, seen));
  }
}

// Text as an encoder writes it from a text with LF line ends: runs of escapes and words,
// soft breaks at a width that moves them across the groups, and, as often as asked, things
// that are no escape, escapes of a CR or an LF, blank lines after a soft break, and CRs,
// with which the decode goes over to its slower groups and back. The special character is
// the one given; the text starts after a run of plain bytes that moves it against the groups.
std::string lfLines(std::mt19937& random, std::size_t length, unsigned char special,
                    unsigned oddsOfOdd) {
  static const char* const kOdd[] = {"=G1", "=4",   "==",    "=\n\n", "=0D", "=0a", "=3D",
                                     "=",   "\r\n", "=\r\n", "=\n\r", "=\r", "\r"};
  std::string text(random() % 70, 'p');
  const std::size_t width = 8 + random() % 90;
  std::size_t line = 0;
  while (text.size() < length) {
    const unsigned pick = random() % 16;
    if (oddsOfOdd != 0 && random() % oddsOfOdd == 0) {
      text += kOdd[random() % (sizeof kOdd / sizeof kOdd[0])];
    } else if (line >= width) {
      text += random() % 6 == 0 ? "\n" : "=\n";
      line = 0;
    } else {
      line += appendEscapeOrLetter(random, pick, text);
    }
  }
  text.resize(length);
  for (char& c : text) {
    if (c == '=') c = static_cast<char>(special);
  }
  return text;
}

TEST(QuotedPrintable, BlockDecodeMatchesThePlainOneOnLinesWithoutCrs) {
  // Special characters that no escape or line end can be, '=' and others.
  const unsigned char specials[] = {'=', '%', 0x01, 0xA0, 0xFF};
  // No odd item at all, now and then one, and often.
  const unsigned odds[] = {0, 400, 40};
  std::mt19937 random(5151);
  for (int round = 0; round < 6000; ++round) {
    const unsigned char special = specials[round % 5];
    const std::string text = lfLines(random, random() % 1200, special, odds[round / 5 % 3]);
    const bool stopAtCr = round / 15 % 2 == 0;
    const bool seen = round % 7 == 0;
    ASSERT_NO_FATAL_FAILURE(expectBlockDecodeMatchesThePlainOne(text, special, stopAtCr, seen));
  }
}

TEST(QuotedPrintable, BlockDecodeMatchesThePlainOneForEveryPairInsideAGroup) {
  // The special character and every two bytes after it, amid escapes and text long enough
  // for the widest groups, at every place in a group.
  for (int f = 0; f < 256; ++f) {
    for (int g = 0; g < 256; ++g) {
      const std::size_t place = static_cast<std::size_t>(f + g) % 64;
      std::string text(place, 'p');
      text += "=41 =C1";
      text += {'=', static_cast<char>(f), static_cast<char>(g)};
      text += "=E4x=D7 yz=F0 and some text after it, and still some more after that";
      const bool stopAtCr = (f ^ g) % 2 == 0;
      const bool seen = f % 3 == 0;
      ASSERT_NO_FATAL_FAILURE(expectBlockDecodeMatchesThePlainOne(text, '=', stopAtCr, seen))
          << f << " " << g;
    }
  }
}

}  // namespace
}  // namespace glifon
