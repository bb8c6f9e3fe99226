/*
 * Checks the decode catalogue against independent references: closed-form counts, names and maps
 * that the recode helpers build step by step, and the code tables. Most tests build a catalogue
 * for five or three pages, find entries by name or by fixed position, and compare the full map
 * that entryMap gives. The position checks need the order the builder left, because ranking and
 * the shuffles here rearrange the entries in place. One shared helper repeats the map comparison
 * after each rearrangement, which shows that an entry's pointers do not depend on its neighbours.
 */
#include "detect/decode_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "detect/rating.h"
#include "detect/recode.h"
#include "detect/russian_text.h"

namespace glifon {
namespace {

// Makes a std::string of the name, so that an EXPECT_EQ with a literal compares the text and not
// two addresses.
std::string nameOf(const DecodeEntry& entry) { return entry.name; }

// The entry of this name, found the plain way; null when there is none.
const DecodeEntry* findEntry(const DecodeCatalogue& catalogue, const std::string& name) {
  // The pointer returned leads into the entries vector, so it stays with a position, not a name:
  // after a sort or swap it may show another chain.
  for (const DecodeEntry& entry : catalogue.entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// EXPECT_NE records a failure but does not stop, so the null test below is still needed. The
// all-zero map returned for a missing name differs from any real map, whose values start at 0x80.
HighMap mapNamed(const DecodeCatalogue& catalogue, const std::string& name) {
  const DecodeEntry* entry = findEntry(catalogue, name);
  EXPECT_NE(entry, nullptr) << name;
  return entry != nullptr ? entryMap(*entry) : HighMap{};
}

// Index k stands for byte 0x80 + k. The element after the last byte keeps the zero of the
// initialiser, and map comparisons include it.
HighMap identityMap() {
  HighMap map{};
  for (int k = 0; k < kHighMapSize; ++k) map[k] = static_cast<unsigned char>(0x80 + k);
  return map;
}

struct CountCase {
  int triedCount;
  std::size_t entries;
  std::size_t onePair;
  std::size_t twoPair;
  std::size_t threePair;
  std::size_t storedMaps;
};

TEST(DecodeCatalogue, HoldsEveryChainOnceInLengthOrder) {
  // With n letters there are n(n-1) pairs of unlike letters, and "dd" is added to the one-pair
  // names alone. Each further pair may be any of these but the mirror of the pair before it. Three
  // letters give 6 + 1 = 7, then 6 * 5 = 30 and 30 * 5 = 150; with the special decode that is 188.
  // Stored maps are the one- and two-pair chains, 7 + 30 = 37.
  const CountCase cases[] = {
      {5, 7622, 21, 380, 7220, 401},
      {3, 188, 7, 30, 150, 37},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.triedCount);
    const DecodeCatalogue catalogue = buildDecodeCatalogue(c.triedCount);
    ASSERT_EQ(catalogue.entries.size(), c.entries);
    EXPECT_GE(catalogue.entries.capacity(), static_cast<std::size_t>(kCatalogueCapacity));
    EXPECT_EQ(catalogue.storedMaps.size(), c.storedMaps);

    // Indexed by name length, which is at most 6 for three pairs of letters.
    std::size_t byLength[7] = {};
    std::set<std::string> distinct;
    std::vector<std::string> names;
    for (const DecodeEntry& entry : catalogue.entries) {
      ++byLength[entry.length];
      EXPECT_EQ(entry.length, std::strlen(entry.name));
      EXPECT_EQ(entry.rating, 0);
      EXPECT_EQ(entry.holdsIsoOrMac, std::strpbrk(entry.name, "im") != nullptr) << entry.name;
      // Only the one- and two-pair chains and the special decode have a map of their own; a
      // three-pair chain points to its prefix's and its last pair's.
      EXPECT_NE(entry.map, nullptr) << entry.name;
      EXPECT_EQ(entry.lastPair != nullptr, entry.length == 6) << entry.name;
      distinct.insert(entry.name);
      names.push_back(entry.name);
    }
    // These four counts add up to the asserted total, so no entry can have a length of 0, 3 or 5.
    EXPECT_EQ(byLength[1], 1u);
    EXPECT_EQ(byLength[2], c.onePair);
    EXPECT_EQ(byLength[4], c.twoPair);
    EXPECT_EQ(byLength[6], c.threePair);
    EXPECT_EQ(distinct.size(), c.entries);
    // Compares the order as well as the names; the set above shows only that no name comes twice.
    EXPECT_EQ(names, recode::plainDecodeNames(c.triedCount));
  }
}

TEST(DecodeCatalogue, SpecialDecodeComesFirstWithItsThreeByteName) {
  const DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  const DecodeEntry& special = catalogue.entries[0];
  EXPECT_EQ(special.name[0], 's');
  EXPECT_EQ(special.name[1], 0);
  EXPECT_EQ(special.name[2], 0);
  EXPECT_EQ(special.length, 1);
  // A reference to the table itself, not a copy.
  EXPECT_EQ(special.map, &SpecialTables[0].map);
  // Positions follow from the counts: 0 is the special decode, 1 to 21 the single pairs, 22 to 401
  // the two-pair chains, and the three-pair chains start at 1 + 21 + 380 = 402.
  EXPECT_EQ(nameOf(catalogue.entries[1]), "dd");
  EXPECT_EQ(nameOf(catalogue.entries[2]), "dk");
  EXPECT_EQ(nameOf(catalogue.entries[21]), "mi");
  EXPECT_EQ(nameOf(catalogue.entries[22]), "dkdk");
  EXPECT_EQ(nameOf(catalogue.entries[402]), "dkdkdk");
  EXPECT_EQ(nameOf(catalogue.entries.back()), "mimimi");
}

TEST(DecodeCatalogue, NamesThatExistAndNamesThatDoNot) {
  struct NameCase {
    const char* name;
    bool withFivePages;
    bool withThreePages;
  };
  // A name is absent when its length is odd (other than "s"), when a pair repeats one letter
  // (other than "dd" alone), or when a pair mirrors the one before. "kdwddw" splits into kd, wd,
  // dw and fails on its last two; "kwwd" is kw, wd and stays, since the mirror of kw is wk. Names
  // with i or m need five pages.
  const NameCase cases[] = {
      {"dd", true, true},        {"kd", true, true},      {"dk", true, true},
      {"kk", false, false},      {"dkkd", false, false},  {"kddk", false, false},
      {"dwwd", false, false},    {"kdkd", true, true},    {"kdwd", true, true},
      {"wkkd", true, true},      {"kwwd", true, true},    {"dkdkdk", true, true},
      {"kdwddw", false, false},  {"kdwdid", true, false}, {"id", true, false},
      {"md", true, false},       {"di", true, false},     {"s", true, true},
      {"", false, false},        {"k", false, false},     {"kdw", false, false},
      {"kdwdidk", false, false}, {"ddkd", false, false},  {"kddd", false, false},
  };
  for (int triedCount : {5, 3}) {
    DecodeCatalogue catalogue = buildDecodeCatalogue(triedCount);
    for (const NameCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(triedCount) + " pages");
      const bool expected = triedCount == 5 ? c.withFivePages : c.withThreePages;
      EXPECT_EQ(findEntry(catalogue, c.name) != nullptr, expected);
    }
  }
}

TEST(DecodeCatalogue, PairMapsComeFromTheCodeTables) {
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  EXPECT_EQ(mapNamed(catalogue, "dd"), identityMap());
  EXPECT_EQ(mapNamed(catalogue, "kd"), CodeTables[1].fromPage);
  EXPECT_EQ(mapNamed(catalogue, "dk"), CodeTables[1].toPage);
  // Chains whose middle steps cancel keep their own entries, with equal maps.
  EXPECT_EQ(mapNamed(catalogue, "kwwd"), mapNamed(catalogue, "kd"));
  EXPECT_EQ(mapNamed(catalogue, "wkkd"), mapNamed(catalogue, "wd"));
  // iso8859-5's table is its own inverse.
  EXPECT_EQ(mapNamed(catalogue, "di"), mapNamed(catalogue, "id"));
  // Equal contents, yet separate storage: the builder does not share one map between two entries.
  EXPECT_NE(findEntry(catalogue, "di")->map, findEntry(catalogue, "id")->map);
}

// Every entry's map, from its stored maps or from its decode value, is the map its name
// spells, step by step; and its decode spells that name.
void expectEveryMapAsItsNameSpells(const DecodeCatalogue& catalogue) {
  for (const DecodeEntry& entry : catalogue.entries) {
    const std::string name = entry.name;
    const HighMap plain = recode::plainMap(name);
    // The assertions here leave only this helper at the first mismatch; the calling test goes on
    // with its next step.
    ASSERT_EQ(entryMap(entry), plain) << name;
    ASSERT_EQ(decodeMap(entry.decode), plain) << name;
    ASSERT_EQ(decodeName(entry.decode), name) << name;
    ASSERT_EQ(entry.lastPair != nullptr, name.size() == 6) << name;
  }
}

TEST(DecodeCatalogue, EveryMapEqualsItsNameComposedTheLongWay) {
  for (int triedCount : {5, 3}) {
    DecodeCatalogue catalogue = buildDecodeCatalogue(triedCount);
    expectEveryMapAsItsNameSpells(catalogue);
    for (const DecodeEntry& entry : catalogue.entries) {
      const HighMap map = entryMap(entry);
      // A permutation of 0x80..0xFF, held with its zero.
      std::set<int> values(map.begin(), map.begin() + kHighMapSize);
      ASSERT_EQ(values.size(), 128u) << entry.name;
      ASSERT_GE(*values.begin(), 0x80) << entry.name;
      ASSERT_EQ(map[kHighMapSize], 0) << entry.name;
    }
  }
}

// The ranking moves every entry; what an entry points to is its own, so no order of the
// entries pairs a chain with another chain's prefix.
TEST(DecodeCatalogue, MapsStayRightWhateverTheOrderOfTheEntries) {
  for (int triedCount : {5, 3}) {
    SCOPED_TRACE(triedCount);
    DecodeCatalogue catalogue = buildDecodeCatalogue(triedCount);
    // Reversing puts the three-pair chains ahead of the two-pair chains they were built from.
    std::reverse(catalogue.entries.begin(), catalogue.entries.end());
    expectEveryMapAsItsNameSpells(catalogue);
    std::vector<std::size_t> prefixes;
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
      if (catalogue.entries[i].length == 4) prefixes.push_back(i);
    }
    ASSERT_FALSE(prefixes.empty());
    // Swaps neighbouring two-pair entries while the longer chains stay put, so a prefix looked up
    // by position would now be the wrong one.
    for (std::size_t k = 0; k + 1 < prefixes.size(); k += 2) {
      std::swap(catalogue.entries[prefixes[k]], catalogue.entries[prefixes[k + 1]]);
    }
    expectEveryMapAsItsNameSpells(catalogue);
    rankDecodes(catalogue, TopLetters{0xCF, 0xC5, 0xC1, 0xCE, 0xC9, 0xD4, 0xD3, 0xCC, 0xD2, 0xD7,
                                      0xCB, 0xCD, 0xC4, 0xD5, 0xD0});
    expectEveryMapAsItsNameSpells(catalogue);
  }
}

// After a real ranking, every decode in ranking order, as the detection run hands them on,
// has the map its name spells.
TEST(DecodeCatalogue, EveryMapInRankingOrderEqualsItsNameComposedTheLongWay) {
  const std::string letter = russian::toCp866(russian::kLetter);
  for (int triedCount : {5, 3}) {
    // These names use only d, k and w, so they belong to the three-page catalogue too.
    for (const char* made : {"dwkdwk", "dwdkwd", "kdkwwd", "wdkdwd", "kd", "dkwdkd"}) {
      SCOPED_TRACE(std::string(made) + " with " + std::to_string(triedCount));
      DecodeCatalogue catalogue = buildDecodeCatalogue(triedCount);
      Histogram histogram = recode::histogramOf(recode::encodeFor(letter, made));
      rankDecodes(catalogue, fillTopLetters(histogram));
      expectEveryMapAsItsNameSpells(catalogue);
    }
  }
}

TEST(DecodeCatalogue, MovesWithoutLosingItsMaps) {
  DecodeCatalogue built = buildDecodeCatalogue(5);
  // The address is taken before the move and must be unchanged after it: entries hold raw
  // pointers, which would be left behind if the maps went to new storage.
  const HighMap* kd = findEntry(built, "kd")->map;
  DecodeCatalogue moved;
  moved = std::move(built);
  EXPECT_EQ(findEntry(moved, "kd")->map, kd);
  EXPECT_EQ(mapNamed(moved, "kd"), CodeTables[1].fromPage);
}

TEST(DecodeCatalogue, CompareNameLength) {
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  const DecodeEntry& s = catalogue.entries[0];
  const DecodeEntry& dd = catalogue.entries[1];
  const DecodeEntry& kd = catalogue.entries[6];
  const DecodeEntry& dkdk = catalogue.entries[22];
  // Position 500 lies past 402, so this is a three-pair chain of length 6.
  const DecodeEntry& chain = catalogue.entries[500];
  // Only the sign of the result is checked, not its size; names of equal length compare as 0 even
  // when their letters differ.
  EXPECT_LT(compareNameLength(s, dd), 0);
  EXPECT_GT(compareNameLength(dkdk, kd), 0);
  EXPECT_EQ(compareNameLength(dd, kd), 0);
  EXPECT_LT(compareNameLength(dkdk, chain), 0);
  EXPECT_GT(compareNameLength(chain, s), 0);
}

}  // namespace
}  // namespace glifon
