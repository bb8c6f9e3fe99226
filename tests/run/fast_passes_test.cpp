// The block-at-a-time passes against a deliberately plain reference: the first pass written
// byte by byte as its rules read, and the output pass as one table look-up per byte. Random
// texts rich in CR, LF, special characters and hexadecimal digits go through both, with the
// interesting bytes also placed right at the channel's refills.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "io/byte_channel.h"
#include "io/spool_file.h"
#include "io/text_kernels.h"
#include "run/passes.h"
#include "run/stream_fixtures.h"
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
  std::size_t openCrs = 0;  // CRs read (or decoded) since the last other byte
  for (;;) {
    int c = in.readByte();
    if (settings.normaliseLineEnds) {
      if (c == 0x0D) {
        ++openCrs;
        continue;
      }
      // An LF is the one line end of the CRs before it; anything else gets an LF for each.
      if (c != 0x0A) out.text.append(openCrs, '\n');
      openCrs = 0;
    }
    if (c < 0) break;
    if (settings.qpDecode && c == settings.qpChar) {
      const int answer = decodeQpEscape(in, settings.qpChar, qp);
      if (answer == kQpNoByte) continue;
      c = answer;
    }
    out.text += static_cast<char>(c);
    if (c >= 0x80) ++out.counts[static_cast<std::size_t>(c - 0x80)];
    // A decoded CR is stored, and then open like a read one.
    if (settings.normaliseLineEnds && c == 0x0D) openCrs = 1;
  }
  return out;
}

std::string outputThrough(SpoolFile& spool, const HighMap& decode, const HighMap& out,
                          std::size_t length) {
  std::string memory(length, '\0');
  OutputChannel output;
  output.openText(reinterpret_cast<unsigned char*>(memory.data()), memory.size());
  outputPass(spool, decode, out, output);
  output.finish();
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

// Texts made of CR runs of every length, with LFs and other bytes between them.
std::string crRunText(std::mt19937& random, std::size_t length) {
  static const char kPieces[] = "\r\r\r\r\n\nx=\xC1";
  std::string text(length, ' ');
  for (char& c : text) c = kPieces[random() % (sizeof kPieces - 1)];
  return text;
}

// Texts whose telling bytes stand right before and after the refill at kChannelBufferSize.
std::vector<std::string> boundaryTexts() {
  const std::size_t n = kChannelBufferSize;
  const std::string pieces[] = {
      "\r",      "\r\n",     "\r\r",   "\r\r\n",  "\rx",     "=41",   "=4G",   "=\r\n",
      "=0D",     "=0Dx",     "=0D\n",  "==41",    "=",       "=4",    "\r=41", "\r\r\r",
      "\r\r\rx", "\r\r\r\n", "\r\rx",  "=\n\n",   "=\r\r",   "=\n\r", "=0D\r", "=0D\rx",
      "=0D\r\n", "\r\r=41",  "\n\r\n", "=\r\r\n", "=\n\n\n",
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

// behind: the spool written (and counted) behind the run by a helper, as for a pipe.
void expectSamePasses(const std::string& input, const SpoolSettings& settings,
                      bool behind = false) {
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
  if (behind) spool.writeBehind();
  Histogram histogram;
  resetHistogram(histogram);
  spoolPass(in, spool, histogram, settings);
  std::fclose(second);

  const std::string context = "settings " + std::to_string(settings.normaliseLineEnds) +
                              std::to_string(settings.qpDecode) + " qpChar " +
                              std::to_string(settings.qpChar) + ", length " +
                              std::to_string(input.size()) + (behind ? ", written behind" : "");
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

TEST(FastPasses, MatchThePlainReferenceOnRunsOfCrs) {
  std::mt19937 random(1202);
  const std::size_t lengths[] = {1, 3, 17, 33, 100, 1000, kChannelBufferSize + 5};
  for (const SpoolSettings& settings : kSettings) {
    for (std::size_t length : lengths) {
      for (int round = 0; round < 4; ++round) {
        expectSamePasses(crRunText(random, length), settings);
      }
    }
  }
  // A run of CRs longer than a buffer, before an LF and before another byte.
  for (const SpoolSettings& settings : kSettings) {
    const std::string run(kChannelBufferSize + 100, '\r');
    expectSamePasses("a" + run + "\nb", settings);
    expectSamePasses("a" + run + "b", settings);
    expectSamePasses("a" + run, settings);
  }
}

// Quoted-printable text as mail carries it: mostly escapes, of every byte value and of both
// cases of digits, words between them, soft breaks of every line-end form, and now and then
// an escape that is none, a raw CR, a CR LF or a CR run.
std::string escapedText(std::mt19937& random, std::size_t length) {
  static const char* const kBreaks[] = {"=\n",    "=\r\n", "=\r", "=\n\r", "\r\n", "\n", "\r",
                                        "\r\r\n", "=\n\n", "=G",  "=4",    "==",   " "};
  static const char kDigits[] = "0123456789ABCDEFabcdef";
  std::string text;
  while (text.size() < length) {
    const unsigned pick = random() % 20;
    if (pick < 12) {
      text += '=';
      text += kDigits[random() % 22];
      text += kDigits[random() % 22];
    } else if (pick < 17) {
      text += static_cast<char>('a' + random() % 26);
    } else {
      text += kBreaks[random() % (sizeof kBreaks / sizeof kBreaks[0])];
    }
  }
  text.resize(length);
  return text;
}

TEST(FastPasses, MatchThePlainReferenceOnEscapedText) {
  std::mt19937 random(1818);
  const std::size_t lengths[] = {1,
                                 2,
                                 3,
                                 5,
                                 40,
                                 1000,
                                 kChannelBufferSize - 2,
                                 kChannelBufferSize + 1,
                                 3 * kChannelBufferSize + 5};
  for (const SpoolSettings& settings : kSettings) {
    for (std::size_t length : lengths) {
      for (int round = 0; round < 4; ++round) {
        expectSamePasses(escapedText(random, length), settings);
      }
    }
  }
}

TEST(FastPasses, CountsAreTheSameAroundTheTextLengthThatStartsPairCounting) {
  // The first 64 KiB are counted a byte at a time, longer texts two bytes at a time too.
  std::mt19937 random(6464);
  const std::size_t start = 64 * 1024;
  const std::size_t lengths[] = {start - 1, start, start + 1, start + 7, 2 * start + 3};
  for (std::size_t length : lengths) {
    expectSamePasses(randomText(random, length), kSettings[0]);
    expectSamePasses(randomText(random, length), kSettings[1]);
  }
}

TEST(FastPasses, MatchThePlainReferenceWrittenBehind) {
  // Texts that fill the run's buffer, then one or more of the helper's; the longer ones are
  // counted by the helper from their second MiB on.
  std::mt19937 random(4096);
  const std::size_t behindBuffer = 256 * 1024;
  const std::size_t mib = 1024 * 1024;
  const std::size_t lengths[] = {kChannelBufferSize + 1,
                                 kChannelBufferSize + behindBuffer,
                                 kChannelBufferSize + behindBuffer + 1,
                                 mib - 1,
                                 mib + 1,
                                 mib + 5 * behindBuffer + 17};
  for (const SpoolSettings& settings : kSettings) {
    for (std::size_t length : lengths) {
      expectSamePasses(randomText(random, length), settings, true);
      expectSamePasses(escapedText(random, length), settings, true);
    }
  }
}

TEST(FastPasses, MatchThePlainReferenceAcrossRefills) {
  for (const SpoolSettings& settings : kSettings) {
    for (const std::string& text : boundaryTexts()) expectSamePasses(text, settings);
  }
}

TEST(FastPasses, ClipboardTextMatchesThePlainReference) {
  // In clipboard mode the text is read in place; give-backs write into it.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const std::string input = round < 20 ? randomText(random, 5000) : crRunText(random, 5000);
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

// The line-end rule and the table in one go, each into memory of its own: the vector kernel
// gives what the plain one gives, and leaves the same CRs open.
void expectFusedKernelMatchesThePlainOne(const ByteTable& table, const std::string& text,
                                         int round) {
  const std::size_t length = text.size();
  std::string inA = text;
  std::string inB = text;
  std::string fusedA(length + 32, '\0');
  std::string fusedB(length + 32, '\0');
  std::uint64_t openA = 0;
  std::uint64_t openB = 0;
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
}

// The line-end rule in place and its plain version over the same text: the same text left,
// and the same CRs still open at its end.
void expectLineEndsMatchThePlainRule(const std::string& text, int round) {
  const std::size_t length = text.size();
  std::string a = text;
  std::string b = text;
  std::uint64_t afterA = 0;
  std::uint64_t afterB = 0;
  unsigned char* pa = reinterpret_cast<unsigned char*>(a.data());
  unsigned char* pb = reinterpret_cast<unsigned char*>(b.data());
  const std::size_t endA = static_cast<std::size_t>(compactLineEnds(pa, pa + length, &afterA) - pa);
  const std::size_t endB =
      static_cast<std::size_t>(compactLineEndsPlain(pb, pb + length, &afterB) - pb);
  ASSERT_EQ(a.substr(0, endA), b.substr(0, endB)) << round;
  ASSERT_EQ(afterA, afterB) << round;
}

TEST(TextKernels, VectorVersionsMatchThePlainOnes) {
  std::mt19937 random(99);
  for (int round = 0; round < 800; ++round) {
    const std::size_t length = random() % 300;
    std::string text = round % 2 == 0 ? randomText(random, length) : crRunText(random, length);
    // Line ends: the same text through both, from every kind of start.
    ASSERT_NO_FATAL_FAILURE(expectLineEndsMatchThePlainRule(text, round));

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
    ASSERT_NO_FATAL_FAILURE(expectFusedKernelMatchesThePlainOne(table, text, round));

    ASSERT_EQ(blockFingerprint(from, length), blockFingerprintPlain(from, length)) << round;
  }
  std::string block = randomText(random, kChannelBufferSize);
  const unsigned char* data = reinterpret_cast<const unsigned char*>(block.data());
  EXPECT_EQ(blockFingerprint(data, block.size()), blockFingerprintPlain(data, block.size()));
}

// Text with CR LF line ends as files carry it: lines of every length (blank ones too), so that
// pieces hold no CR, one or two before an LF, or more; now and then a lone CR or a CR run.
std::string crLfLines(std::mt19937& random, std::size_t length) {
  static const char kLetters[] = "eoa\xC1\xCF\xD4\xE4\xFF\x80 ,=";
  std::string text;
  while (text.size() < length) {
    const std::size_t line = random() % 4 == 0 ? random() % 6 : random() % 80;
    for (std::size_t k = 0; k < line; ++k) text += kLetters[random() % (sizeof kLetters - 1)];
    const unsigned end = random() % 40;
    text += end == 0 ? "\r" : end == 1 ? "\r\r\n" : end == 2 ? "\n" : "\r\n";
  }
  text.resize(length);
  return text;
}

TEST(TextKernels, TablesThatChangeAFewLowBytesMatchThePlainOnes) {
  // Up to one more stretch of changed bytes below 0x80 than the vector versions list, or
  // stretches that cost more than those put in one by one: single bytes (some of them CR or
  // LF, some mapped to upper-half bytes whose own entries map back into the low half), and
  // runs of bytes all moved by one distance, next to each other or overlapping.
  std::mt19937 random(1103);
  for (int round = 0; round < 2400; ++round) {
    const int changes = round % (kMaxLowRuns + 2);
    ByteTable table;
    for (int v = 0; v < 256; ++v) {
      table.map[v] = static_cast<unsigned char>(v < 0x80 ? v : random() % 256);
    }
    for (int k = 0; k < changes; ++k) {
      const int b = round % 7 == 0 && k == 0 ? (round % 2 == 0 ? '\r' : '\n')
                                             : static_cast<int>(random() % 0x80);
      if (round % 3 == 0) {
        const int length = 1 + static_cast<int>(random() % 30);
        const int shift = static_cast<int>(random() % 256);
        for (int c = b; c < b + length && c < 0x80; ++c) {
          table.map[c] = static_cast<unsigned char>(c + shift);
        }
      } else {
        table.map[b] = static_cast<unsigned char>(random() % 256);
      }
    }
    fillLowHalfFlag(table);
    const std::size_t length = random() % 400;
    const std::string text =
        round % 3 == 0 ? randomText(random, length) : crLfLines(random, length);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(text.data());
    std::string outA(length, '\0');
    std::string outB(length, '\0');
    translateBytes(table, from, length, reinterpret_cast<unsigned char*>(outA.data()));
    translateBytesPlain(table, from, length, reinterpret_cast<unsigned char*>(outB.data()));
    ASSERT_EQ(outA, outB) << round;

    ASSERT_NO_FATAL_FAILURE(expectFusedKernelMatchesThePlainOne(table, text, round));
  }
}

TEST(TextKernels, TablesThatChangeEveryByteMatchThePlainOnes) {
  // A shuffle of all 256 values and tables of random bytes (the kernel for any table picks
  // among sixteen lookups by each bit of the byte), over every length around the vector
  // width and a whole block, and through the line-end rule.
  std::mt19937 random(256);
  for (int round = 0; round < 300; ++round) {
    ByteTable table;
    for (int v = 0; v < 256; ++v) table.map[v] = static_cast<unsigned char>(v);
    if (round % 2 == 0) {
      std::shuffle(table.map, table.map + 256, random);
    } else {
      for (unsigned char& b : table.map) b = static_cast<unsigned char>(random() % 256);
    }
    fillLowHalfFlag(table);
    ASSERT_GT(table.lowRunCount, kMaxLowRuns) << round;
    const std::size_t length =
        round == 0 ? kChannelBufferSize : static_cast<std::size_t>(round % 100);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(random() % 256);
    const unsigned char* from = reinterpret_cast<const unsigned char*>(text.data());
    std::string outA(length, '\0');
    std::string outB(length, '\0');
    translateBytes(table, from, length, reinterpret_cast<unsigned char*>(outA.data()));
    translateBytesPlain(table, from, length, reinterpret_cast<unsigned char*>(outB.data()));
    ASSERT_EQ(outA, outB) << round;

    ASSERT_NO_FATAL_FAILURE(
        expectFusedKernelMatchesThePlainOne(table, crLfLines(random, length), round));
  }
}

TEST(TextKernels, LineEndRuleMatchesThePlainRuleOnCrLfLines) {
  // In place, and with the table in one go, over pieces with every count of CR LF in them.
  std::mt19937 random(3131);
  ByteTable table;
  for (int v = 0; v < 256; ++v) {
    table.map[v] = static_cast<unsigned char>(v < 0x80 ? v : random() % 256);
  }
  fillLowHalfFlag(table);
  for (int round = 0; round < 1500; ++round) {
    const std::size_t length = random() % 600;
    const std::string text = crLfLines(random, length);
    ASSERT_NO_FATAL_FAILURE(expectLineEndsMatchThePlainRule(text, round));

    ASSERT_NO_FATAL_FAILURE(expectFusedKernelMatchesThePlainOne(table, text, round));
  }
}

// The plain rule, as it reads, for the kernels' own cases: the text and the CRs left open.
std::string plainLineEnds(const std::string& text, std::uint64_t* openCrs) {
  std::string out;
  std::size_t run = 0;
  for (char c : text) {
    if (c == '\r') {
      ++run;
      continue;
    }
    if (c != '\n') out.append(run, '\n');
    run = 0;
    out += c;
  }
  *openCrs = run;
  return out;
}

TEST(TextKernels, LineEndRuleInPlace) {
  const std::string x40(40, 'x');
  const std::string y40(40, 'y');
  std::string crLfs;
  std::string lfs;
  for (int i = 0; i < 24; ++i) {
    const std::string line(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i));
    crLfs += line + "\r\n";
    lfs += line + "\n";
  }
  // Lines of 16 bytes with their CR LF: two to a piece, at every place a byte further on.
  std::string pairs;
  std::string pairLfs;
  for (int i = 0; i < 9; ++i) {
    pairs += std::string(static_cast<std::size_t>(14 + i % 2), 'p') + "\r\n";
    pairLfs += std::string(static_cast<std::size_t>(14 + i % 2), 'p') + "\n";
  }
  ByteTable identity;
  for (int v = 0; v < 256; ++v) identity.map[v] = static_cast<unsigned char>(v);
  fillLowHalfFlag(identity);
  const struct {
    std::string text;
    std::string result;
    std::uint64_t openCrs;
  } cases[] = {
      {"a\r\nb", "a\nb", 0},
      {"a\rb", "a\nb", 0},
      {"a\r\r\nb", "a\nb", 0},
      {"a\r\rb", "a\n\nb", 0},
      {"a\r\r\rb", "a\n\n\nb", 0},
      {"a\r\r\r\nb", "a\nb", 0},
      {"a\r", "a", 1},
      {"a\r\r\r", "a", 3},
      {"\r\n\r\n", "\n\n", 0},
      {"\r\n\n", "\n\n", 0},
      {"\r\r\n\r", "\n", 1},
      {"no line end", "no line end", 0},
      {x40 + "\r\n" + y40 + "\r", x40 + "\n" + y40, 1},
      // Runs of CRs inside the vector pieces, across their ends, and up to the very end.
      {x40 + "\r\r" + y40 + "\r\r\r\n" + x40, x40 + "\n\n" + y40 + "\n" + x40, 0},
      {std::string(31, 'x') + "\r\r" + y40, std::string(31, 'x') + "\n\n" + y40, 0},
      {std::string(15, 'x') + "\r\r\r\n" + y40, std::string(15, 'x') + "\n" + y40, 0},
      {x40 + std::string(70, '\r') + "z" + y40, x40 + std::string(70, '\n') + "z" + y40, 0},
      {x40 + std::string(70, '\r') + "\n" + y40, x40 + "\n" + y40, 0},
      {x40 + std::string(70, '\r'), x40, 70},
      // A run of CRs that ends past its piece, with lines right after it: the next piece
      // starts where the run ends.
      {std::string(40, '\r') + "z" + crLfs, std::string(40, '\n') + "z" + lfs, 0},
      {std::string(33, '\r') + "\n" + crLfs, "\n" + lfs, 0},
      // A lone CR in the piece after pieces of whole lines, and pieces with one to four CR LF.
      {crLfs + "c\rd" + crLfs, lfs + "c\nd" + lfs, 0},
      {"ab\r\n\r\n\r\n\r\n" + x40 + crLfs, "ab\n\n\n\n" + x40 + lfs, 0},
      {pairs + x40 + pairs, pairLfs + x40 + pairLfs, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::uint64_t plainOpen = 0;
    ASSERT_EQ(plainLineEnds(c.text, &plainOpen), c.result);  // the table itself
    ASSERT_EQ(plainOpen, c.openCrs);
    std::string text = c.text;
    std::uint64_t openCrs = 0;
    unsigned char* p = reinterpret_cast<unsigned char*>(text.data());
    unsigned char* end = compactLineEnds(p, p + text.size(), &openCrs);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(end - p)), c.result);
    EXPECT_EQ(openCrs, c.openCrs);
    text = c.text;
    openCrs = 0;
    end = compactLineEndsPlain(p, p + text.size(), &openCrs);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(end - p)), c.result);
    EXPECT_EQ(openCrs, c.openCrs);
    // The rule and a table in one go, from the first byte on (not from the first CR).
    text = c.text;
    openCrs = 0;
    std::string to(text.size() + 32, '\0');
    unsigned char* const t = reinterpret_cast<unsigned char*>(to.data());
    end = compactAndTranslate(identity, p, p + text.size(), t, &openCrs);
    EXPECT_EQ(to.substr(0, static_cast<std::size_t>(end - t)), c.result);
    EXPECT_EQ(openCrs, c.openCrs);
  }
}

TEST(TextKernels, LineEndRuleMatchesThePlainRuleOnRunsOfCrs) {
  std::mt19937 random(31);
  for (int round = 0; round < 2000; ++round) {
    const std::string text = crRunText(random, random() % 200);
    std::uint64_t expectedOpen = 0;
    const std::string expected = plainLineEnds(text, &expectedOpen);
    std::string a = text;
    std::uint64_t openA = 0;
    unsigned char* pa = reinterpret_cast<unsigned char*>(a.data());
    const std::size_t endA =
        static_cast<std::size_t>(compactLineEnds(pa, pa + a.size(), &openA) - pa);
    ASSERT_EQ(a.substr(0, endA), expected) << testing::PrintToString(text);
    ASSERT_EQ(openA, expectedOpen);
    // Through an identity table, into memory of its own.
    ByteTable identity;
    for (int v = 0; v < 256; ++v) identity.map[v] = static_cast<unsigned char>(v);
    fillLowHalfFlag(identity);
    std::string b = text;
    std::string to(text.size() + 32, '\0');
    std::uint64_t openB = 0;
    unsigned char* const pb = reinterpret_cast<unsigned char*>(b.data());
    unsigned char* const pt = reinterpret_cast<unsigned char*>(to.data());
    const std::size_t endB =
        static_cast<std::size_t>(compactAndTranslate(identity, pb, pb + b.size(), pt, &openB) - pt);
    ASSERT_EQ(to.substr(0, endB), expected) << testing::PrintToString(text);
    ASSERT_EQ(openB, expectedOpen);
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
