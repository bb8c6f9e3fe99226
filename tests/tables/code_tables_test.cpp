/*
 * Checks the maps that carry the upper half of a byte, 0x80 to 0xFF, between cp866 and the
 * program's own pages, along with one special map that stands apart from the pairs. The first test
 * proves structure: the maps are permutations, and each toPage and fromPage pair undo each other.
 * Structure alone would still pass if two entries were swapped consistently in both directions, so
 * later tests pin single values. The tests share no state and can run in any order.
 */
#include "tables/code_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace glifon {
namespace {

class CodeTablesTest : public testing::Test {};

// Finding 128 distinct values, none below 0x80, leaves no room in a byte for a gap or a repeat, so
// the two checks together prove a permutation of the upper half.
void expectPermutation(const HighMap& map, const std::string& what) {
  std::set<int> seen;
  for (int k = 0; k < kHighMapSize; ++k) {
    EXPECT_GE(map[k], 0x80) << what << " entry " << k;
    seen.insert(map[k]);
  }
  EXPECT_EQ(seen.size(), 128u) << what;
  // The map holds one element beyond its kHighMapSize entries, and it has to stay zero.
  EXPECT_EQ(map[kHighMapSize], 0) << what << " lacks its zero byte";
}

TEST_F(CodeTablesTest, EveryTableIsAPermutationWithItsInverse) {
  for (const CodeTable& table : CodeTables) {
    expectPermutation(table.toPage, std::string(table.name) + " toPage");
    expectPermutation(table.fromPage, std::string(table.name) + " fromPage");
    // Both orders of composition are tried. For koi8, toPage takes 0x80 to 0xE1 and fromPage takes
    // 0xE1 back to 0x80.
    for (int b = 0x80; b <= 0xFF; ++b) {
      EXPECT_EQ(highMapAt(table.fromPage, highMapAt(table.toPage, b)), b) << table.name;
      EXPECT_EQ(highMapAt(table.toPage, highMapAt(table.fromPage, b)), b) << table.name;
    }
  }
  for (const SpecialTable& special : SpecialTables) expectPermutation(special.map, special.name);
}

TEST_F(CodeTablesTest, IndicesLettersAndNames) {
  // One index has to mean the same page in CodeTables, kCodePageLetters and codePageName, so
  // reordering any of them fails here.
  const char* names[] = {"cp866", "koi8", "cp1251", "iso8859-5", "mac"};
  for (int i = 0; i < kCodePageCount; ++i) {
    EXPECT_EQ(CodeTables[i].letter, kCodePageLetters[i]);
    EXPECT_STREQ(CodeTables[i].name, names[i]);
    EXPECT_STREQ(codePageName(i), names[i]);
    EXPECT_EQ(codePageIndex(kCodePageLetters[i]), i);
  }
  // An unknown letter gives 5, one past the last page, and codePageName accepts that value too, so
  // the result can be passed on unchecked.
  for (char other : {'s', 'D', 'K', 'x', '\0'}) EXPECT_EQ(codePageIndex(other), 5) << other;
  EXPECT_STREQ(codePageName(5), "???");
  EXPECT_STREQ(SpecialTables[0].name, "special koi8r->cp866");
}

struct Spot {
  int page;
  bool to;  // toPage (cp866 -> page) or fromPage (page -> cp866)
  int from;
  int result;
};

TEST_F(CodeTablesTest, SpotValues) {
  const Spot spots[] = {
      // cp866 is the identity both ways.
      {0, true, 0x80, 0x80}, {0, true, 0xFF, 0xFF}, {0, false, 0xB3, 0xB3},
      // koi8: letters, Ё ё, box drawing, and the eight characters KOI8-R lacks.
      {1, true, 0x80, 0xE1}, {1, true, 0xA0, 0xC1}, {1, true, 0xE0, 0xD2},
      {1, true, 0xF0, 0xB3}, {1, true, 0xF1, 0xA3}, {1, true, 0xB0, 0x90},
      {1, true, 0xC4, 0x80}, {1, true, 0xF2, 0x99}, {1, true, 0xF3, 0x98},
      {1, true, 0xF4, 0x93}, {1, true, 0xF5, 0x9B}, {1, true, 0xF6, 0x9F},
      {1, true, 0xF7, 0x97}, {1, true, 0xFC, 0xBF}, {1, true, 0xFD, 0x9D},
      {1, false, 0xE1, 0x80}, {1, false, 0x99, 0xF2},
      // cp1251: Ё at B0, and the Windows-1251 bytes of Ё and ё read as ╪ and °.
      {2, true, 0x80, 0xC0}, {2, true, 0xAF, 0xEF}, {2, true, 0xB0, 0x80},
      {2, true, 0xDF, 0xAF}, {2, true, 0xE0, 0xF0}, {2, true, 0xF0, 0xB0},
      {2, true, 0xFF, 0xBF}, {2, false, 0xB0, 0xF0}, {2, false, 0xA8, 0xD8},
      {2, false, 0xB8, 0xF8},
      // iso8859-5: Ё stays at F0; the ISO byte of Ё reads as ╤.
      {3, true, 0x80, 0xB0}, {3, true, 0xB0, 0x80}, {3, true, 0xF0, 0xF0},
      {3, true, 0xF1, 0xF1}, {3, false, 0xA1, 0xD1},
      // mac: only part of Mac Cyrillic.
      {4, true, 0xA0, 0xA0}, {4, true, 0xAD, 0xED}, {4, true, 0xDD, 0xAD},
      {4, true, 0xED, 0xF0}, {4, true, 0xEF, 0xDF}, {4, true, 0xF0, 0xDD},
      {4, true, 0xF1, 0xDE}, {4, false, 0xE0, 0xE0},
  };
  for (const Spot& s : spots) {
    const CodeTable& table = CodeTables[s.page];
    // The row {1, false, 0x99, 0xF2} reads koi8's fromPage at 0x99, the way back from {1, true,
    // 0xF2, 0x99}.
    const HighMap& map = s.to ? table.toPage : table.fromPage;
    EXPECT_EQ(highMapAt(map, s.from), s.result)
        << table.name << (s.to ? " toPage " : " fromPage ") << std::hex << s.from;
  }
}

TEST_F(CodeTablesTest, IsoIsItsOwnInverse) {
  EXPECT_EQ(CodeTables[3].fromPage, CodeTables[3].toPage);
}

TEST_F(CodeTablesTest, SpecialTable) {
  const HighMap& special = SpecialTables[0].map;
  EXPECT_EQ(highMapAt(special, 0xB0), 0x80);
  EXPECT_EQ(highMapAt(special, 0xD0), 0xA0);
  EXPECT_EQ(highMapAt(special, 0x80), 0xE1);
  // At the 66 letter positions it is the koi8 toPage.
  for (int b = 0x80; b <= 0xF1; ++b) {
    // Skipping B0 to DF leaves 48 positions from 80 to AF and 18 from E0 to F1. Inside the gap the
    // maps part: 0xB0 gives 0x80 here but 0x90 in koi8's toPage.
    if (b >= 0xB0 && b < 0xE0) continue;
    EXPECT_EQ(highMapAt(special, b), highMapAt(CodeTables[1].toPage, b)) << std::hex << b;
  }
  int agreeWithFromPage = 0;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (highMapAt(special, b) == highMapAt(CodeTables[1].fromPage, b)) ++agreeWithFromPage;
  }
  EXPECT_EQ(agreeWithFromPage, 3);
}

TEST_F(CodeTablesTest, Signature) {
  const unsigned char expected[] = {0xAE, 0xA5, 0xA0, 0xAD, 0xA8, 0xE2, 0xE1, 0xAB,
                                    0xE0, 0xA2, 0xAA, 0xAC, 0xA4, 0xE3, 0xAF};
  // The loop runs to kSignatureLength, so expected needs at least that many bytes.
  for (int p = 0; p < kSignatureLength; ++p) EXPECT_EQ(Signature[p], expected[p]);
  EXPECT_EQ(Signature[kSignatureLength], 0);
}

}  // namespace
}  // namespace glifon
