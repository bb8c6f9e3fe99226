/*
 * Checks the UTF-8 decoder and encoder against hand-written tables and against a slow decoder
 * written separately here. Text reaches the decoder in blocks, and a recording sink gathers the
 * ASCII runs, characters and invalid subparts it reports into one string for comparison. The
 * tables pin down both the reference and the real decoder, so the random test can then rely on the
 * reference alone. Each feeding must end with a finish call, because a sequence cut by the end of
 * a block stays inside the decoder until then.
 */
#include "io/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace glifon {
namespace {

// The plain reference: the maximal-subpart rule applied byte by byte to the whole input, as
// the Unicode standard states it, with no fast path and no blocks.
std::u32string referenceDecode(const std::string& text) {
  std::u32string out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    char32_t value = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      value = b & 0x1F;
    } else if (b == 0xE0) {
      // Below A0 the second byte would spell a value that fits in two bytes: E0 9F BF gives 0x1F,
      // then 0x7FF. The F0 branch starts at 90 for the same reason, as F0 90 80 80 is exactly
      // U+10000.
      length = 3, low = 0xA0, value = 0;
    } else if (b >= 0xE1 && b <= 0xEC) {
      length = 3, value = b & 0x0F;
    } else if (b == 0xED) {
      // ED A0 80 would come to 0xD800, the first surrogate, so the second byte stops at 9F and the
      // highest value here is U+D7FF.
      length = 3, high = 0x9F, value = 0x0D;
    } else if (b == 0xEE || b == 0xEF) {
      length = 3, value = b & 0x0F;
    } else if (b == 0xF0) {
      length = 4, low = 0x90, value = 0;
    } else if (b >= 0xF1 && b <= 0xF3) {
      length = 4, value = b & 0x07;
    } else if (b == 0xF4) {
      // F4 8F BF BF is U+10FFFF, the last code point; a second byte of 90 would go past it.
      length = 4, high = 0x8F, value = 4;
    } else {
      // Bytes 80..C1 and F5..FF land here. None can begin a sequence, so each is replaced alone.
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    // j counts the accepted bytes, the lead included. A byte that does not fit ends the loop
    // uncounted, so it is looked at again as a possible start.
    int j = 1;
    for (; j < length && i + j < n; ++j) {
      const unsigned char c = static_cast<unsigned char>(text[i + j]);
      const unsigned char lo = j == 1 ? low : 0x80, hi = j == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      value = (value << 6) | (c & 0x3F);
    }
    if (j == length) {
      out.push_back(value);
      i += length;
    } else {
      // j is at least 1 here, so the outer loop always advances. E2 80 78 stops with j = 2: one
      // replacement, then 'x' is read afresh. E0 80 AF stops with j = 1, and the two bytes left
      // over are strays, giving three replacements in all.
      out.push_back(kReplacementCharacter);
      i += j;
    }
  }
  return out;
}

// The sink handed to the decoder. Its checks hold the decoder to a strict split: ASCII arrives
// only in non-empty runs, everything else one character at a time. A genuine U+FFFD and an invalid
// subpart look the same in text.
struct Events {
  std::u32string text;
  std::size_t asciiRuns = 0;
  void ascii(const unsigned char* run, std::size_t size) {
    EXPECT_GT(size, 0u);
    for (std::size_t k = 0; k < size; ++k) EXPECT_LT(run[k], 0x80);
    text.append(run, run + size);
    ++asciiRuns;
  }
  void character(char32_t c) {
    EXPECT_GE(c, 0x80u);
    text.push_back(c);
  }
  void invalid() { text.push_back(kReplacementCharacter); }
};

// The decoder fed the text in blocks of the given sizes (cycled), then finished.
std::u32string decodeInBlocks(const std::string& text, const std::vector<std::size_t>& sizes) {
  Events sink;
  Utf8Decoder decoder;
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0, k = 0;
  while (at < text.size()) {
    // Sizes {2, 1} split five bytes into 2, 1 and 2. The list must not be empty, and sizes that
    // are all zero would never end the loop.
    const std::size_t size = std::min(sizes[k++ % sizes.size()], text.size() - at);
    decoder.decode(data + at, size, sink);
    at += size;
  }
  decoder.finish(sink);
  EXPECT_FALSE(decoder.holdsCutSequence());
  return sink.text;
}

std::string hex(const std::string& s) {
  std::string out;
  char buf[4];
  // The unsigned type matters: a negative char would be widened with its sign, print as FFFFFFD0
  // and be cut short by the buffer, which has room for two digits, a space and the terminator.
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

constexpr char32_t R = kReplacementCharacter;

struct DecodeCase {
  // Read as a C string, so a case cannot contain a zero byte. Literals are split where a hex digit
  // follows an escape, since the escape would swallow it.
  const char* bytes;
  std::u32string expected;
};

TEST(Utf8Test, DecodesEachMaximalInvalidSubpartAsOneReplacement) {
  const DecodeCase cases[] = {
      {"", U""},
      {"plain", U"plain"},
      {"\xD0\x9F\xD1\x80\xD0\xB8", U"При"},
      {"\xE2\x80\x94\xE2\x84\x96", U"—№"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"\xEF\xBB\xBF"
       "a",
       U"\uFEFFa"},
      // The standard's own example of maximal subparts.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
      // Stray continuation bytes and bytes that start nothing: one each.
      {"\x80", {R}},
      {"\xBF\xBF", {R, R}},
      {"\xC0\xAF", {R, R}},  // overlong '/'
      {"\xC1\xBF", {R, R}},
      {"\xE0\x80\xAF", {R, R, R}},  // overlong: E0 needs A0..BF next
      {"\xE0\x9F\xBF", {R, R, R}},
      {"\xF0\x80\x80\xAF", {R, R, R, R}},
      {"\xF0\x8F\xBF\xBF", {R, R, R, R}},
      {"\xED\xA0\x80", {R, R, R}},  // surrogate D800
      {"\xED\xBF\xBF", {R, R, R}},
      {"\xED\x9F\xBF", U"\uD7FF"},
      {"\xF4\x90\x80\x80", {R, R, R, R}},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", {R, R, R, R}},
      {"\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
      {"\xFE\xFF", {R, R}},
      // A lead byte, then one that does not fit: one replacement, and the byte starts anew.
      {"\xD0"
       "A",
       {R, U'A'}},
      {"\xD0\xD0\x9F", {R, U'П'}},
      {"\xE2\x80"
       "x",
       {R, U'x'}},
      {"\xE2\x80\xE2\x80\x94", {R, U'—'}},
      {"\xF0\x9F\x98"
       "x",
       {R, U'x'}},
      // Cut at the end of the input: one replacement for the whole subpart.
      {"a\xD0", {U'a', R}},
      {"a\xE2\x80", {U'a', R}},
      {"a\xF0\x9F\x98", {U'a', R}},
      {"a\xF4\x8F", {U'a', R}},
      // cp866 "рак" is valid UTF-8.
      {"\xE0\xA0\xAA", U"\u082A"},
  };
  for (const DecodeCase& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(referenceDecode(bytes), c.expected) << "reference, " << hex(bytes);
    EXPECT_EQ(decodeUtf8(bytes), c.expected) << hex(bytes);
    // Cut at every place, and one byte at a time.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      // Cuts at 0 and at the full size make one of the two blocks empty, which must not change the
      // result.
      Events sink;
      Utf8Decoder decoder;
      const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
      decoder.decode(data, cut, sink);
      decoder.decode(data + cut, bytes.size() - cut, sink);
      decoder.finish(sink);
      EXPECT_EQ(sink.text, c.expected) << hex(bytes) << " cut at " << cut;
    }
    EXPECT_EQ(decodeInBlocks(bytes, {1}), c.expected) << hex(bytes) << " byte by byte";
  }
}

TEST(Utf8Test, ACutSequenceIsKeptUntilTheNextBlockOrTheEnd) {
  Events sink;
  Utf8Decoder decoder;
  const unsigned char first[] = {'x', 0xE2, 0x80};
  decoder.decode(first, sizeof first, sink);
  // E2 80 may still become a character, so only the 'x' before it has been reported. The 94 in the
  // next block completes U+2014.
  EXPECT_TRUE(decoder.holdsCutSequence());
  EXPECT_EQ(sink.text, U"x");
  const unsigned char second[] = {0x94};
  decoder.decode(second, sizeof second, sink);
  EXPECT_FALSE(decoder.holdsCutSequence());
  EXPECT_EQ(sink.text, U"x—");
  // The same decoder is used again after a completed character; this time no third byte comes, and
  // finish turns the kept pair into one replacement.
  decoder.decode(first, sizeof first, sink);
  decoder.finish(sink);
  EXPECT_EQ(sink.text, std::u32string(U"x—x") + R);
  decoder.finish(sink);  // nothing kept: nothing more
  EXPECT_EQ(sink.text, std::u32string(U"x—x") + R);
  // An empty block changes nothing.
  decoder.decode(first, 2, sink);
  decoder.decode(first, 0, sink);
  EXPECT_TRUE(decoder.holdsCutSequence());
}

TEST(Utf8Test, AsciiRunsAreHandedOverWhole) {
  const std::string text = std::string(100, 'a') + "\xD0\x9F" + std::string(37, 'b');
  Events sink;
  Utf8Decoder decoder;
  decoder.decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
  // The two-byte character splits the text into 100 and 37 ASCII bytes. A run handed over in
  // pieces would raise the count.
  EXPECT_EQ(sink.asciiRuns, 2u);
  // Tries each start offset from 0 to 19 with the first non-ASCII byte at each distance from it.
  // Start 5 and size 10 put 0x80 at index 15, so the prefix is 10; when start + size is 40 there
  // is no such byte and all the rest counts.
  for (std::size_t start = 0; start < 20; ++start)
    for (std::size_t size = 0; start + size <= 40; ++size) {
      std::string s(40, 'z');
      if (start + size < 40) s[start + size] = '\x80';
      EXPECT_EQ(asciiPrefix(reinterpret_cast<const unsigned char*>(s.data()) + start, 40 - start),
                start + size < 40 ? size : 40 - start);
    }
}

TEST(Utf8Test, EncodesEveryCodePointAsTheDecoderReadsIt) {
  struct Encoded {
    char32_t c;
    const char* bytes;
  };
  const Encoded spots[] = {
      {0, ""},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x401, "\xD0\x81"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
      {0xFFFFFFFF, "\xEF\xBF\xBD"},
  };
  for (const Encoded& e : spots) {
    std::string s;
    appendUtf8(s, e.c);
    // U+0000 is encoded as one zero byte, which a C string cannot show, so its expected value is
    // built apart.
    const std::string expected = e.c == 0 ? std::string(1, '\0') : std::string(e.bytes);
    EXPECT_EQ(s, expected) << std::hex << static_cast<unsigned long>(e.c);
  }
  std::string all;
  std::u32string expected;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are encoded as U+FFFD, as the spots above show, so they would not read back as
    // themselves.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    appendUtf8(all, c);
    expected.push_back(c);
  }
  // One cycle of sizes is 4879 bytes, three more than a multiple of four, so the cuts shift
  // through every position of the four-byte sequences.
  EXPECT_EQ(decodeInBlocks(all, {4096, 1, 2, 3, 777}), expected);
  EXPECT_EQ(referenceDecode(all), expected);
}

// Random texts made of the pieces that matter (ASCII runs, every length of valid sequence,
// their edges, cut and overlong forms, stray bytes), fed in random blocks: the decoder gives
// what the plain reference gives.
TEST(Utf8Test, MatchesThePlainReferenceOnRandomTextInRandomBlocks) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(14);
  const std::vector<std::string> pieces = {
      "a",
      "hello world ",
      "\n",
      std::string(1, '\0'),
      std::string(23, 'x'),
      "\xD0\x9F",
      "\xD1\x8F",
      "\xC2\x80",
      "\xDF\xBF",
      "\xE0\xA0\x80",
      "\xE2\x80\x94",
      "\xED\x9F\xBF",
      "\xEE\x80\x80",
      "\xEF\xBF\xBF",
      "\xF0\x90\x80\x80",
      "\xF3\xBF\xBF\xBF",
      "\xF4\x8F\xBF\xBF",
      "\xEF\xBB\xBF",
      "\x80",
      "\xBF",
      "\xC0",
      "\xC1",
      "\xF5",
      "\xFF",
      "\xD0",
      "\xE2\x80",
      "\xF0\x9F\x98",
      "\xE0\x80",
      "\xED\xA0",
      "\xF0\x80",
      "\xF4\x90",
      "\xE0\xA0\xAA",
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) {
      // One time in eight an arbitrary byte goes in. Neighbouring pieces can also join: E2 80
      // followed by a stray 80 is the valid U+2000.
      if (random() % 8 == 0) {
        text.push_back(static_cast<char>(random() % 256));
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    std::vector<std::size_t> sizes;
    // Sizes run from 1 to 9; the added 1 keeps each block from being empty, so feeding always
    // moves on.
    for (int k = 0; k < 5; ++k) sizes.push_back(1 + random() % 9);
    const std::u32string expected = referenceDecode(text);
    ASSERT_EQ(decodeInBlocks(text, sizes), expected) << hex(text);
    // A size beyond the end is clipped, so the whole text goes through in a single call, with no
    // sequence carried between blocks.
    ASSERT_EQ(decodeInBlocks(text, {text.size() + 1}), expected) << hex(text);
  }
}

}  // namespace
}  // namespace glifon
