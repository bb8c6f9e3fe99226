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

namespace glifon {
namespace {

std::string nameOf(const DecodeEntry& entry) { return entry.name; }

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

    std::size_t byLength[7] = {};
    std::set<std::string> distinct;
    std::vector<std::string> names;
    for (const DecodeEntry& entry : catalogue.entries) {
      ++byLength[entry.length];
      EXPECT_EQ(entry.length, std::strlen(entry.name));
      EXPECT_EQ(entry.rating, 0);
      EXPECT_EQ(entry.holdsIsoOrMac, std::strpbrk(entry.name, "im") != nullptr) << entry.name;
      // Only the one- and two-pair chains and the special decode carry a map.
      EXPECT_EQ(entry.map == nullptr, entry.length == 6) << entry.name;
      distinct.insert(entry.name);
      names.push_back(entry.name);
    }
    EXPECT_EQ(byLength[1], 1u);
    EXPECT_EQ(byLength[2], c.onePair);
    EXPECT_EQ(byLength[4], c.twoPair);
    EXPECT_EQ(byLength[6], c.threePair);
    EXPECT_EQ(distinct.size(), c.entries);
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
      EXPECT_EQ(findDecodeMap(catalogue, c.name) != nullptr, expected);
    }
  }
}

TEST(DecodeCatalogue, PairMapsComeFromTheCodeTables) {
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  EXPECT_EQ(*findDecodeMap(catalogue, "dd"), identityMap());
  EXPECT_EQ(*findDecodeMap(catalogue, "kd"), CodeTables[1].fromPage);
  EXPECT_EQ(*findDecodeMap(catalogue, "dk"), CodeTables[1].toPage);
  // Chains whose middle steps cancel keep their own entries, with equal maps.
  EXPECT_EQ(*findDecodeMap(catalogue, "kwwd"), *findDecodeMap(catalogue, "kd"));
  EXPECT_EQ(*findDecodeMap(catalogue, "wkkd"), *findDecodeMap(catalogue, "wd"));
  // iso8859-5's table is its own inverse.
  EXPECT_EQ(*findDecodeMap(catalogue, "di"), *findDecodeMap(catalogue, "id"));
  EXPECT_NE(findDecodeMap(catalogue, "di"), findDecodeMap(catalogue, "id"));
}

// Every entry's map, stored or composed, is the map its name spells, step by step.
TEST(DecodeCatalogue, EveryMapEqualsItsNameComposedTheLongWay) {
  for (int triedCount : {5, 3}) {
    DecodeCatalogue catalogue = buildDecodeCatalogue(triedCount);
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
      const std::string name = catalogue.entries[i].name;
      const HighMap* map = findDecodeMap(catalogue, name.c_str());
      ASSERT_NE(map, nullptr) << name;
      ASSERT_EQ(*map, recode::plainMap(name)) << name;
      if (name.size() == 6) {
        EXPECT_EQ(map, &catalogue.scratchMap) << name;
      }
      // A permutation of 0x80..0xFF, held with its zero.
      std::set<int> values(map->begin(), map->begin() + kHighMapSize);
      ASSERT_EQ(values.size(), 128u) << name;
      ASSERT_GE(*values.begin(), 0x80) << name;
      ASSERT_EQ((*map)[kHighMapSize], 0) << name;
    }
  }
}

TEST(DecodeCatalogue, ComposeChainMapIsTheSameWithTheCacheHitOrMissed) {
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  const char* chains[] = {"kdwdid", "kdwdim", "wkkdmd", "kdwdid", "dkdkdk", "dkdkdw", "kdwdid"};
  for (const char* name : chains) {
    EXPECT_EQ(composeChainMap(catalogue, name), recode::plainMap(name)) << name;
    EXPECT_EQ(nameOf(catalogue.entries[static_cast<std::size_t>(catalogue.prefixCache.position)]),
              std::string(name, 4));
  }

  // Re-sorted, the cached position holds another entry; the name check finds the prefix anew.
  std::reverse(catalogue.entries.begin(), catalogue.entries.end());
  EXPECT_NE(nameOf(catalogue.entries[static_cast<std::size_t>(catalogue.prefixCache.position)]),
            "kdwd");
  for (const char* name : chains) {
    EXPECT_EQ(composeChainMap(catalogue, name), recode::plainMap(name)) << name;
  }
  rankDecodes(catalogue, TopLetters{0xCF, 0xC5, 0xC1, 0xCE, 0xC9, 0xD4, 0xD3, 0xCC, 0xD2, 0xD7,
                                    0xCB, 0xCD, 0xC4, 0xD5, 0xD0});
  for (const char* name : chains) {
    EXPECT_EQ(composeChainMap(catalogue, name), recode::plainMap(name)) << name;
    EXPECT_EQ(*findDecodeMap(catalogue, name), recode::plainMap(name)) << name;
  }
}

TEST(DecodeCatalogue, ComposeChainMapLeavesTheScratchMapForShortNames) {
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  const HighMap before = composeChainMap(catalogue, "kdwdid");
  for (const char* name : {"", "s", "kd", "kdw", "kdwd"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(&composeChainMap(catalogue, name), &catalogue.scratchMap);
    EXPECT_EQ(catalogue.scratchMap, before);
  }
  // A chain the catalogue cannot compose (no mac with three pages) changes nothing either.
  DecodeCatalogue three = buildDecodeCatalogue(3);
  const HighMap composed = composeChainMap(three, "kdwdkd");
  EXPECT_EQ(composeChainMap(three, "kdwdmd"), composed);
  EXPECT_EQ(findDecodeMap(three, "kdwdmd"), nullptr);
}

TEST(DecodeCatalogue, MovesWithoutLosingItsMaps) {
  DecodeCatalogue built = buildDecodeCatalogue(5);
  const HighMap* kd = findDecodeMap(built, "kd");
  DecodeCatalogue moved;
  moved = std::move(built);
  EXPECT_EQ(findDecodeMap(moved, "kd"), kd);
  EXPECT_EQ(*findDecodeMap(moved, "kd"), CodeTables[1].fromPage);
}

TEST(DecodeCatalogue, CompareNameLength) {
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  const DecodeEntry& s = catalogue.entries[0];
  const DecodeEntry& dd = catalogue.entries[1];
  const DecodeEntry& kd = catalogue.entries[6];
  const DecodeEntry& dkdk = catalogue.entries[22];
  const DecodeEntry& chain = catalogue.entries[500];
  EXPECT_LT(compareNameLength(s, dd), 0);
  EXPECT_GT(compareNameLength(dkdk, kd), 0);
  EXPECT_EQ(compareNameLength(dd, kd), 0);
  EXPECT_LT(compareNameLength(dkdk, chain), 0);
  EXPECT_GT(compareNameLength(chain, s), 0);
}

}  // namespace
}  // namespace glifon
