// The block-at-a-time passes against a deliberately plain reference: the first pass written
// byte by byte as its rules read, and the output pass as one table look-up per byte. Random
// texts rich in CR, LF, special characters and hexadecimal digits go through both, with the
// interesting bytes also placed right at the channel's refills.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run/byte_channel.h"
#include "run/passes.h"
#include "run/spool_file.h"
#include "run/stream_fixtures.h"
#include "run/text_kernels.h"
#include "tables/code_tables.h"
#include "transform/quoted_printable.h"

namespace glifon {
namespace {

struct Spooled {
  std::string text;
  std::vector<std::int64_t> counts;  // per byte 0x80..0xFF
};

// The first pass byte by byte, with the channel's per-byte calls only.
Spooled referenceSpool(InputChannel& in, const SpoolSettings& settings) {
  Spooled out;
  out.counts.assign(128, 0);
  QpState qp;
  int previous = 0;
  for (;;) {
    int c = in.readByte();
    if (settings.normaliseLineEnds) {
      if (c == 0x0D) {
        previous = 0x0D;
        continue;
      }
      if (previous == 0x0D && c != 0x0A) out.text += '\n';
    }
    if (c < 0) break;
    if (settings.qpDecode && c == settings.qpChar) {
      const int answer = decodeQpEscape(in, settings.qpChar, qp);
      if (answer == kQpNoByte) {
        previous = c;
        continue;
      }
      c = answer;
    }
    out.text += static_cast<char>(c);
    if (c >= 0x80) ++out.counts[static_cast<std::size_t>(c - 0x80)];
    previous = c;
  }
  return out;
}

std::string outputThrough(SpoolFile& spool, const HighMap& decode, const HighMap& out,
                          std::size_t length) {
  std::string memory(length, '\0');
  OutputChannel output;
  output.openText(reinterpret_cast<unsigned char*>(memory.data()), memory.size());
  outputPass(spool, decode, out, output);
  memory.resize(output.textLength());
  return memory;
}

// Bytes drawn mostly from those that steer the passes.
std::string randomText(std::mt19937& random, std::size_t length) {
  static const char kPieces[] = "\r\n=0aF9gG\xC1\xE4\x80\xFF \x3D";
  std::string text(length, ' ');
  for (char& c : text) {
    const unsigned pick = random() % 16;
    c = pick < 12 ? kPieces[random() % (sizeof kPieces - 1)] : static_cast<char>(random() % 256);
  }
  return text;
}

// Texts whose telling bytes stand right before and after the refill at kChannelBufferSize.
std::vector<std::string> boundaryTexts() {
  const std::size_t n = kChannelBufferSize;
  const std::string pieces[] = {
      "\r",  "\r\n", "\r\r",  "\r\r\n", "\rx", "=41", "=4G",   "=\r\n",
      "=0D", "=0Dx", "=0D\n", "==41",   "=",   "=4",  "\r=41",
  };
  std::vector<std::string> texts;
  for (const std::string& piece : pieces) {
    for (std::size_t shift = 0; shift <= piece.size(); ++shift) {
      // An escape first, so that soft line breaks count; then filler up to the refill.
      std::string text = "=41";
      text.append(n - text.size() - shift, 'a');
      text += piece;
      text += "z\r\n=42";
      texts.push_back(text);
      // The same a second refill further on, the first at its end.
      std::string longer = text;
      longer.resize(2 * n - shift, 'b');
      longer += piece;
      texts.push_back(longer);
    }
  }
  return texts;
}

const SpoolSettings kSettings[] = {
    {true, false, '='}, {true, true, '='},  {false, false, '='},
    {false, true, '='}, {true, true, 0x0A}, {false, true, 0x0D},
};

void expectSamePasses(const std::string& input, const SpoolSettings& settings) {
  std::FILE* first = streamOf(input);
  InputChannel referenceIn;
  referenceIn.openStream(first, "input");
  const Spooled expected = referenceSpool(referenceIn, settings);
  std::fclose(first);

  std::FILE* second = streamOf(input);
  InputChannel in;
  in.openStream(second, "input");
  SpoolFile spool;
  spool.adopt(std::tmpfile());
  Histogram histogram;
  resetHistogram(histogram);
  spoolPass(in, spool, histogram, settings);
  std::fclose(second);

  const std::string context =
      "settings " + std::to_string(settings.normaliseLineEnds) + std::to_string(settings.qpDecode) +
      " qpChar " + std::to_string(settings.qpChar) + ", length " + std::to_string(input.size());
  ASSERT_EQ(spoolContents(spool), expected.text) << context;
  for (std::size_t k = 0; k < 128; ++k) {
    ASSERT_EQ(histogram.records[k].count, expected.counts[k]) << context << ", byte " << k;
  }

  // The output pass: every upper-half byte through koi8 -> cp866 and cp866 -> cp1251.
  const HighMap& decode = CodeTables[1].fromPage;
  const HighMap& out = CodeTables[2].toPage;
  std::string converted = expected.text;
  for (char& c : converted) {
    int b = static_cast<unsigned char>(c);
    if (b >= 0x80) b = highMapAt(out, highMapAt(decode, b));
    c = static_cast<char>(b);
  }
  ASSERT_EQ(outputThrough(spool, decode, out, expected.text.size()), converted) << context;
}

TEST(FastPasses, MatchThePlainReferenceOnRandomTexts) {
  buildInverseTables();
  std::mt19937 random(20240611);
  const std::size_t lengths[] = {0,
                                 1,
                                 2,
                                 7,
                                 31,
                                 200,
                                 kChannelBufferSize - 1,
                                 kChannelBufferSize,
                                 kChannelBufferSize + 3,
                                 3 * kChannelBufferSize + 17};
  for (const SpoolSettings& settings : kSettings) {
    for (std::size_t length : lengths) {
      for (int round = 0; round < 3; ++round) {
        expectSamePasses(randomText(random, length), settings);
      }
    }
  }
}

TEST(FastPasses, MatchThePlainReferenceAcrossRefills) {
  buildInverseTables();
  for (const SpoolSettings& settings : kSettings) {
    for (const std::string& text : boundaryTexts()) expectSamePasses(text, settings);
  }
}

TEST(FastPasses, ClipboardTextMatchesThePlainReference) {
  // In clipboard mode the text is read in place; give-backs write into it.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    const std::string input = randomText(random, 5000);
    SpoolSettings settings;
    settings.normaliseLineEnds = false;
    settings.qpDecode = round % 2 == 0;
    std::string referenceCopy = input;
    InputChannel referenceIn;
    referenceIn.openText(reinterpret_cast<unsigned char*>(referenceCopy.data()),
                         referenceCopy.size());
    const Spooled expected = referenceSpool(referenceIn, settings);

    std::string copy = input;
    InputChannel in;
    in.openText(reinterpret_cast<unsigned char*>(copy.data()), copy.size());
    SpoolFile spool;
    spool.adopt(std::tmpfile());
    Histogram histogram;
    resetHistogram(histogram);
    spoolPass(in, spool, histogram, settings);
    ASSERT_EQ(spoolContents(spool), expected.text) << round;
  }
}

TEST(TextKernels, VectorVersionsMatchThePlainOnes) {
  std::mt19937 random(99);
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = random() % 300;
    std::string text = randomText(random, length);
    // Line ends: the same text through both, from every kind of start.
    std::string a = text;
    std::string b = text;
    bool afterA = false;
    bool afterB = false;
    unsigned char* pa = reinterpret_cast<unsigned char*>(a.data());
    unsigned char* pb = reinterpret_cast<unsigned char*>(b.data());
    const std::size_t endA =
        static_cast<std::size_t>(compactLineEnds(pa, pa + length, &afterA) - pa);
    const std::size_t endB =
        static_cast<std::size_t>(compactLineEndsPlain(pb, pb + length, &afterB) - pb);
    ASSERT_EQ(a.substr(0, endA), b.substr(0, endB)) << round;
    ASSERT_EQ(afterA, afterB) << round;

    // Translation, with ASCII kept (the vector case) and with every byte mapped.
    ByteTable table;
    for (int v = 0; v < 256; ++v) table.map[v] = static_cast<unsigned char>(random() % 256);
    if (round % 2 == 0) {
      for (int v = 0; v < 0x80; ++v) table.map[v] = static_cast<unsigned char>(v);
    }
    fillLowHalfFlag(table);
    std::string outA(length, '\0');
    std::string outB(length, '\0');
    const unsigned char* from = reinterpret_cast<const unsigned char*>(text.data());
    translateBytes(table, from, length, reinterpret_cast<unsigned char*>(outA.data()));
    translateBytesPlain(table, from, length, reinterpret_cast<unsigned char*>(outB.data()));
    ASSERT_EQ(outA, outB) << round;

    // The line-end rule and the table in one go, into memory of its own.
    std::string inA = text;
    std::string inB = text;
    std::string fusedA(length + 32, '\0');
    std::string fusedB(length + 32, '\0');
    bool openA = false;
    bool openB = false;
    unsigned char* const toA = reinterpret_cast<unsigned char*>(fusedA.data());
    unsigned char* const toB = reinterpret_cast<unsigned char*>(fusedB.data());
    unsigned char* const fromA = reinterpret_cast<unsigned char*>(inA.data());
    unsigned char* const fromB = reinterpret_cast<unsigned char*>(inB.data());
    const std::size_t fusedEndA = static_cast<std::size_t>(
        compactAndTranslate(table, fromA, fromA + length, toA, &openA) - toA);
    const std::size_t fusedEndB = static_cast<std::size_t>(
        compactAndTranslatePlain(table, fromB, fromB + length, toB, &openB) - toB);
    ASSERT_EQ(fusedA.substr(0, fusedEndA), fusedB.substr(0, fusedEndB)) << round;
    ASSERT_EQ(openA, openB) << round;

    ASSERT_EQ(blockFingerprint(from, length), blockFingerprintPlain(from, length)) << round;
  }
  std::string block = randomText(random, kChannelBufferSize);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(block.data());
  EXPECT_EQ(blockFingerprint(data, block.size()), blockFingerprintPlain(data, block.size()));
}

TEST(TextKernels, LineEndRuleInPlace) {
  const struct {
    std::string text;
    std::string result;
    bool afterCr;
  } cases[] = {
      {"a\r\nb", "a\nb", false},
      {"a\rb", "a\nb", false},
      {"a\r\r\nb", "a\nb", false},
      {"a\r\rb", "a\nb", false},
      {"a\r", "a", true},
      {"\r\n\r\n", "\n\n", false},
      {"\r\n\n", "\n\n", false},
      {"no line end", "no line end", false},
      {std::string(40, 'x') + "\r\n" + std::string(40, 'y') + "\r",
       std::string(40, 'x') + "\n" + std::string(40, 'y'), true},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    bool afterCr = false;
    unsigned char* p = reinterpret_cast<unsigned char*>(text.data());
    unsigned char* end = compactLineEnds(p, p + text.size(), &afterCr);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(end - p)), c.result) << c.text;
    EXPECT_EQ(afterCr, c.afterCr) << c.text;
  }
}

TEST(TextKernels, FingerprintSeesEveryByteAndItsPlace) {
  std::mt19937 random(5);
  std::string block = randomText(random, kChannelBufferSize);
  const auto fingerprint = [](const std::string& text) {
    return blockFingerprint(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };
  const std::uint64_t original = fingerprint(block);
  for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{1000}, block.size() - 1}) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string changed = block;
      changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
      EXPECT_NE(fingerprint(changed), original) << at << " bit " << bit;
    }
  }
  // Two 8-byte words swapped, in one stripe and across stripes; and one byte less.
  std::string swapped = block;
  swapped.replace(0, 8, block, 8, 8);
  swapped.replace(8, 8, block, 0, 8);
  ASSERT_NE(swapped, block);
  EXPECT_NE(fingerprint(swapped), original);
  swapped = block;
  swapped.replace(64, 64, block, 128, 64);
  swapped.replace(128, 64, block, 64, 64);
  ASSERT_NE(swapped, block);
  EXPECT_NE(fingerprint(swapped), original);
  EXPECT_NE(fingerprint(block.substr(0, block.size() - 1)), original);
}

}  // namespace
}  // namespace glifon
