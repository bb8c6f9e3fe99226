#include "io/utf8_cyrillic_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace glifon {
namespace {

// The bytes of a made-up page: А..п from 0x80 on, р..я from 0xE0 on (as in cp866), Ё and ё
// at 0xF0 and 0xF1, the rest of the block lacking.
CyrillicBlockBytes twoRunPage() {
  CyrillicBlockBytes bytes{};
  for (int i = 0; i < 48; ++i) bytes[0x10 + i] = static_cast<unsigned char>(0x80 + i);
  for (int i = 0; i < 16; ++i) bytes[0x40 + i] = static_cast<unsigned char>(0xE0 + i);
  bytes[0x01] = 0xF0;
  bytes[0x51] = 0xF1;
  return bytes;
}

TEST(CyrillicRunTableTest, FindsTheLettersInTwoRuns) {
  struct Case {
    const char* what;
    int at;            // the character, as U+0400 + at, whose byte changes
    int byte;          // its new byte, or -1: none changes
    bool allInOneRun;  // А..я from 0xC0 on, as in Windows-1251
    bool inTwoRuns;
  };
  const Case cases[] = {
      {"А..п and р..я each in a run", 0, -1, false, true},
      {"all of А..я in one run", 0, -1, true, true},
      {"Ё elsewhere changes nothing", 0x01, 0x41, false, true},
      {"я out of its run", 0x4F, 0xEE, false, false},
      {"р out of its run", 0x40, 0xDF, false, false},
      {"п out of its run", 0x3F, 0xB0, false, false},
      {"a letter the page lacks", 0x20, 0, false, false},
  };
  for (const Case& c : cases) {
    CyrillicBlockBytes bytes = twoRunPage();
    if (c.allInOneRun)
      for (int i = 0; i < 64; ++i) bytes[0x10 + i] = static_cast<unsigned char>(0xC0 + i);
    if (c.byte >= 0) bytes[c.at] = static_cast<unsigned char>(c.byte);
    const CyrillicRunTable table = cyrillicRunTable(bytes);
    EXPECT_EQ(table.lettersInTwoRuns, c.inTwoRuns) << c.what;
    EXPECT_EQ(table.fromA[0], bytes[0x10]) << c.what;    // А first
    EXPECT_EQ(table.fromA[63], bytes[0x4F]) << c.what;   // я
    EXPECT_EQ(table.fromA[112], bytes[0x00]) << c.what;  // Ѐ after ѯ
    EXPECT_EQ(table.fromA[127], bytes[0x0F]) << c.what;
  }
  // A run that would go past FF.
  CyrillicBlockBytes bytes{};
  for (int i = 0; i < 64; ++i) bytes[0x10 + i] = static_cast<unsigned char>(0xE0 + i);
  EXPECT_FALSE(cyrillicRunTable(bytes).lettersInTwoRuns);
}

void appendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xE0 | (c >> 12)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A run read with the letters added to their runs' first bytes and read again through the
// table of the same page: the same length and bytes, a start of the text on a character
// boundary, each character's byte and the LFs of that start. A text of ASCII and letters the
// page has is read to its last two steps at least.
// Also on pages that lack Ё, ё or both, where a run stops at them.
TEST(CyrillicRunTest, BothWaysOfFindingALetterReadTheSame) {
  if (!cyrillicRunsAreVectorised()) GTEST_SKIP() << "no vector runs on this processor";
  std::mt19937 random(77);
  for (int round = 0; round < 4000; ++round) {
    CyrillicBlockBytes bytes = twoRunPage();
    if (round % 4 == 1 || round % 4 == 3) bytes[0x01] = 0;
    if (round % 4 == 2 || round % 4 == 3) bytes[0x51] = 0;
    const CyrillicRunTable twoRuns = cyrillicRunTable(bytes);
    ASSERT_TRUE(twoRuns.lettersInTwoRuns);
    CyrillicRunTable looked = twoRuns;
    looked.lettersInTwoRuns = false;
    std::string text;
    bool allHad = true;  // every character one the page has
    const int count = static_cast<int>(random() % 200);
    for (int k = 0; k < count; ++k) {
      const int kind = static_cast<int>(random() % 100);
      if (kind < 60) {
        appendUtf8(text, 0x410 + random() % 0x40);
      } else if (kind < 80) {
        text.push_back(" \n.a"[random() % 4]);
      } else if (kind < 84) {
        const char32_t yo = random() % 2 == 0 ? 0x401 : 0x451;
        appendUtf8(text, yo);
        if (bytes[yo - 0x400] == 0) allHad = false;
      } else if (round % 3 != 0) {
        // Now and then what stops a run: another character of the block, one past it, a
        // stray byte, a lead with nothing after it.
        allHad = false;
        switch (random() % 5) {
          case 0:
            appendUtf8(text, 0x400 + random() % 0x80);
            break;
          case 1:
            appendUtf8(text, 0x2014);
            break;
          case 2:
            text.push_back(static_cast<char>(0x80 + random() % 0x40));
            break;
          case 3:
            text.push_back(static_cast<char>(0xD0 + random() % 2));
            break;
          default:
            text.push_back(static_cast<char>(0xC0 + random() % 0x40));
            break;
        }
      }
    }
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    std::vector<unsigned char> out1(text.size() + 64), out2(text.size() + 64);
    unsigned char* end1 = out1.data();
    unsigned char* end2 = out2.data();
    std::uint64_t lines1 = 0, lines2 = 0;
    const std::size_t read1 = readCyrillicRun(twoRuns, from, text.size(), &end1, &lines1);
    const std::size_t read2 = readCyrillicRun(looked, from, text.size(), &end2, &lines2);
    ASSERT_EQ(read1, read2) << round;
    ASSERT_EQ(std::string(out1.data(), end1), std::string(out2.data(), end2)) << round;
    ASSERT_EQ(lines1, lines2) << round;
    // The plain reading of the start the run took.
    std::string expected;
    std::size_t i = 0;
    while (i < read1) {
      const unsigned char b = from[i];
      if (b < 0x80) {
        expected.push_back(static_cast<char>(b));
        ++i;
        continue;
      }
      ASSERT_TRUE((b == 0xD0 || b == 0xD1) && i + 1 < read1) << round << " at " << i;
      const unsigned c = ((b & 0x1Fu) << 6 | (from[i + 1] & 0x3Fu)) - 0x400;
      ASSERT_NE(bytes[c], 0) << round << " at " << i;
      expected.push_back(static_cast<char>(bytes[c]));
      i += 2;
    }
    ASSERT_EQ(i, read1) << round;
    ASSERT_EQ(std::string(out1.data(), end1), expected) << round;
    ASSERT_EQ(lines1,
              static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + read1, '\n')))
        << round;
    if (allHad && text.size() >= 65) {
      ASSERT_GE(read1 + 66, text.size()) << round;
    }
  }
}

// A run measured: a start of the text made of ASCII and two-byte characters of the block
// whole, their number counted, and ending at most a step before what breaks it (or where too
// few bytes are left for a step). Long texts, so that rounds of two steps are taken, with
// what breaks a run now and then at every place in a round.
TEST(CyrillicRunTest, AMeasuredRunEndsAtMostAStepBeforeWhatBreaksIt) {
  if (!cyrillicRunsAreVectorised()) GTEST_SKIP() << "no vector runs on this processor";
  std::mt19937 random(78);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 700);
    const int breakEvery = 50 + static_cast<int>(random() % 1000);
    for (int k = 0; k < count; ++k) {
      const int kind = static_cast<int>(random() % breakEvery);
      if (kind == 0) {
        switch (random() % 6) {
          case 0:
            appendUtf8(text, 0xAB);  // a lead of another block
            break;
          case 1:
            appendUtf8(text, 0x2014);
            break;
          case 2:
            text.push_back(static_cast<char>(0x80 + random() % 0x40));  // a stray byte
            break;
          case 3:
            text.push_back(static_cast<char>(0xD0 + random() % 2));  // nothing after the lead
            break;
          case 4:
            text.push_back(static_cast<char>(0xC0 + random() % 0x40));
            break;
          default:
            appendUtf8(text, 0x400 + random() % 0x80);  // reads on
            break;
        }
      } else if (kind % 3 == 0) {
        text.push_back(" \n.a"[random() % 4]);
      } else {
        appendUtf8(text, 0x410 + random() % 0x40);
      }
    }
    const auto* from = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // The plain reading: the longest start of whole characters of the run, and how many of
    // them are two bytes long at each place.
    std::vector<std::uint64_t> pairsBefore(size + 1, 0);
    std::size_t whole = 0;
    while (whole < size) {
      const unsigned char b = from[whole];
      std::size_t length = 0;
      if (b < 0x80) {
        length = 1;
      } else if ((b == 0xD0 || b == 0xD1) && whole + 1 < size && (from[whole + 1] & 0xC0) == 0x80) {
        length = 2;
      } else {
        break;
      }
      pairsBefore[whole + length] = pairsBefore[whole] + (length == 2 ? 1 : 0);
      if (length == 2) pairsBefore[whole + 1] = ~std::uint64_t{0};  // no boundary
      whole += length;
    }
    std::uint64_t characters = 5;
    const std::size_t run = measureCyrillicRun(from, size, &characters);
    ASSERT_LE(run, whole) << round;
    ASSERT_NE(pairsBefore[run], ~std::uint64_t{0}) << round << " at " << run;
    ASSERT_EQ(characters, 5 + pairsBefore[run]) << round;
    if (size - run >= 34) {
      ASSERT_LE(whole - run, 32u) << round;
    }
  }
}

// Lines of 32 bytes, so that every step has its LF in the same byte: more of them than a
// byte counts, in rounds of letters and in rounds of ASCII, read with and without the table,
// and the letters measured.
TEST(CyrillicRunTest, LineFeedsInTheSameByteOfEveryStepAreAllCounted) {
  if (!cyrillicRunsAreVectorised()) GTEST_SKIP() << "no vector runs on this processor";
  const CyrillicRunTable twoRuns = cyrillicRunTable(twoRunPage());
  CyrillicRunTable looked = twoRuns;
  looked.lettersInTwoRuns = false;
  std::string letters;
  for (int i = 0; i < 15; ++i) appendUtf8(letters, 0x430 + i);
  const std::string lines[] = {letters + "x\n", std::string(31, 'a') + "\n", "\n" + letters + "y"};
  for (const std::string& line : lines) {
    ASSERT_EQ(line.size(), 32u);
    std::string text;
    for (int i = 0; i < 2000; ++i) text += line;
    text += std::string(40, 'z');
    const CyrillicRunTable* const tables[] = {&twoRuns, &looked};
    for (const CyrillicRunTable* table : tables) {
      std::vector<unsigned char> out(text.size() + 64);
      unsigned char* end = out.data();
      std::uint64_t lineFeeds = 0;
      const std::size_t read =
          readCyrillicRun(*table, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                          &end, &lineFeeds);
      ASSERT_GE(read, 2000u * 32u) << line;
      EXPECT_EQ(lineFeeds, 2000u) << line;
    }
    // The letters measured likewise: one in the same byte of every step.
    std::uint64_t characters = 0;
    const std::size_t measured = measureCyrillicRun(
        reinterpret_cast<const unsigned char*>(text.data()), text.size(), &characters);
    ASSERT_GE(measured, 2000u * 32u) << line;
    EXPECT_EQ(characters, line[0] == 'a' ? 0u : 2000u * 15u) << line;
  }
}

// What stops a step of letters, at every place of a step and of a round: the run ends before
// it and is the plain reading of the start it took, and everything before the step that
// holds it is in the run.
TEST(CyrillicRunTest, ARunStopsRightBeforeWhatStopsItAtEveryPlace) {
  if (!cyrillicRunsAreVectorised()) GTEST_SKIP() << "no vector runs on this processor";
  const CyrillicBlockBytes bytes = twoRunPage();
  CyrillicRunTable looked = cyrillicRunTable(bytes);
  CyrillicRunTable twoRuns = looked;
  looked.lettersInTwoRuns = false;
  std::string letter;  // Ш
  appendUtf8(letter, 0x428);
  const std::string stops[] = {letter + "\x8C", "\x8C", "\xD0 ", "\xC3\xA9", "«", "—", "\xD0\x80"};
  for (const std::string& stop : stops) {
    for (std::size_t at = 0; at < 140; ++at) {
      std::string text;
      for (std::size_t k = 0; k < at; ++k) text += k % 3 == 0 ? std::string("a") : letter;
      const std::size_t lead = text.size();
      text += stop;
      while (text.size() < lead + 200) text += letter + "\n";
      for (const CyrillicRunTable* table : {&twoRuns, &looked}) {
        const auto* from = reinterpret_cast<const unsigned char*>(text.data());
        std::vector<unsigned char> out(text.size() + 64);
        unsigned char* end = out.data();
        std::uint64_t lines = 0;
        const std::size_t read = readCyrillicRun(*table, from, text.size(), &end, &lines);
        ASSERT_LE(read, lead + (stop[0] == letter[0] ? 2 : 0)) << at << " " << stop;
        ASSERT_GE(read + 64, lead) << at << " " << stop;
        std::string expected;
        for (std::size_t i = 0; i < read;) {
          if (from[i] < 0x80) {
            expected.push_back(static_cast<char>(from[i++]));
            continue;
          }
          ASSERT_TRUE(from[i] == 0xD0 && i + 1 < read && (from[i + 1] & 0xC0) == 0x80)
              << at << " " << stop << " at " << i;
          expected.push_back(static_cast<char>(bytes[((from[i + 1] & 0x3Fu)) - 0x00]));
          i += 2;
        }
        ASSERT_EQ(std::string(out.data(), end), expected) << at << " " << stop;
        ASSERT_EQ(lines,
                  static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + read, '\n')));
      }
    }
  }
}

}  // namespace
}  // namespace glifon
