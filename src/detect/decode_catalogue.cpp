#include "detect/decode_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/failure.h"

namespace glifon {
namespace {

// The map of the pair xy: read a byte as code page x, write that character in code page y.
HighMap pairMap(int x, int y) {
  const HighMap& from = CodeTables[static_cast<std::size_t>(x)].fromPage;
  const HighMap& to = CodeTables[static_cast<std::size_t>(y)].toPage;
  HighMap map{};
  for (int k = 0; k < kHighMapSize; ++k) map[k] = highMapAt(to, from[k]);
  map[kHighMapSize] = 0;
  return map;
}

// The map of first followed by second.
void composeInto(HighMap& result, const HighMap& first, const HighMap& second) {
  for (int k = 0; k < kHighMapSize; ++k) result[k] = highMapAt(second, first[k]);
  result[kHighMapSize] = 0;
}

// Whether a code page index stands for iso8859-5 or mac, the two that -n leaves out.
bool isIsoOrMac(int index) { return index == 3 || index == 4; }

void setEntry(DecodeEntry& entry, const char* name, std::size_t count, std::size_t length,
              bool holdsIsoOrMac, const HighMap* map, const HighMap* lastPair = nullptr) {
  std::memcpy(entry.name, name, count);
  entry.length = static_cast<std::uint8_t>(length);
  entry.holdsIsoOrMac = holdsIsoOrMac;
  entry.map = map;
  entry.lastPair = lastPair;
}

// Stores a copy of a chain's map in the catalogue and gives the copy.
const HighMap* storeMap(DecodeCatalogue& catalogue, const HighMap& map) {
  catalogue.storedMaps.push_back(map);
  return &catalogue.storedMaps.back();
}

// Enumerates the chains over the first n code pages. Each entry goes straight into the block
// of its name length, in the order of the loops, so that no sort is needed afterwards.
void enumerateChains(DecodeCatalogue& catalogue, int n, DecodeEntry* onePair, DecodeEntry* twoPair,
                     DecodeEntry* threePair) {
  HighMap pairs[kCodePageCount][kCodePageCount];
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) pairs[x][y] = pairMap(x, y);
  }
  // The stored map of every one-pair entry, first, so that a three-pair chain can point to
  // its last pair's whatever the order of the loops.
  const HighMap* pairMaps[kCodePageCount][kCodePageCount] = {};
  forEachFirstPair(n, [&](int x, int y) { pairMaps[x][y] = storeMap(catalogue, pairs[x][y]); });
  HighMap work;
  char name[kDecodeNameSize] = {};
  // The one-, two- and three-pair blocks are filled side by side: each block in the order of
  // forEachFirstPair, forEachTwoPairChain and its next pairs.
  forEachFirstPair(n, [&](int x1, int y1) {
    name[0] = kCodePageLetters[x1];
    name[1] = kCodePageLetters[y1];
    name[2] = name[3] = '\0';
    const bool isoOrMac1 = isIsoOrMac(x1) || isIsoOrMac(y1);
    const HighMap* map1 = pairMaps[x1][y1];
    Decode chain1;
    chain1.stepCount = 1;
    chain1.steps[0] = {static_cast<CodePage>(x1), static_cast<CodePage>(y1)};
    onePair->decode = chain1;
    setEntry(*onePair++, name, 2, 2, isoOrMac1, map1);
    if (x1 == y1) return;
    forEachNextPair(n, x1, y1, [&](int x2, int y2) {
      name[2] = kCodePageLetters[x2];
      name[3] = kCodePageLetters[y2];
      name[4] = name[5] = '\0';
      composeInto(work, pairs[x1][y1], pairs[x2][y2]);
      const bool isoOrMac2 = isoOrMac1 || isIsoOrMac(x2) || isIsoOrMac(y2);
      const HighMap* map2 = storeMap(catalogue, work);
      Decode chain2 = chain1;
      chain2.stepCount = 2;
      chain2.steps[1] = {static_cast<CodePage>(x2), static_cast<CodePage>(y2)};
      twoPair->decode = chain2;
      setEntry(*twoPair++, name, 4, 4, isoOrMac2, map2);
      forEachNextPair(n, x2, y2, [&](int x3, int y3) {
        name[4] = kCodePageLetters[x3];
        name[5] = kCodePageLetters[y3];
        threePair->decode = chain2;
        threePair->decode.stepCount = 3;
        threePair->decode.steps[2] = {static_cast<CodePage>(x3), static_cast<CodePage>(y3)};
        setEntry(*threePair++, name, 6, 6, isoOrMac2 || isIsoOrMac(x3) || isIsoOrMac(y3), map2,
                 pairMaps[x3][y3]);
      });
    });
  });
}

}  // namespace

int compareNameLength(const DecodeEntry& a, const DecodeEntry& b) {
  return static_cast<int>(a.length) - static_cast<int>(b.length);
}

DecodeCatalogue buildDecodeCatalogue(int triedCount) {
  const int n = std::min(std::max(triedCount, 1), kCodePageCount);
  const int pairs = n * (n - 1);
  const int onePairCount = 1 + pairs;  // dd and every pair of different letters
  const int twoPairCount = pairs * (pairs - 1);
  const int threePairCount = twoPairCount * (pairs - 1);
  DecodeCatalogue catalogue;
  catalogue.triedCount = triedCount;
  try {
    catalogue.entries.reserve(kCatalogueCapacity);
    catalogue.entries.resize(static_cast<std::size_t>(kSpecialTableCount + onePairCount +
                                                      twoPairCount + threePairCount));
    // Exactly the maps of the one- and two-pair chains: the entries keep pointers into this
    // storage, so it must never grow.
    catalogue.storedMaps.reserve(static_cast<std::size_t>(onePairCount + twoPairCount));
  } catch (const std::bad_alloc&) {
    fail("Not enough memory for the decode catalogue\n");
  }
  DecodeEntry* const special = catalogue.entries.data();
  DecodeEntry* const onePair = special + kSpecialTableCount;
  DecodeEntry* const twoPair = onePair + onePairCount;
  enumerateChains(catalogue, n, onePair, twoPair, twoPair + twoPairCount);
  // The special names are the shortest: "s" for index 0.
  for (int index = 0; index < kSpecialTableCount; ++index) {
    const char name[kDecodeNameSize] = {'s', static_cast<char>(index % 256),
                                        static_cast<char>(index / 256)};
    setEntry(special[index], name, 3, std::strlen(name), std::strpbrk(name, "im") != nullptr,
             &SpecialTables[static_cast<std::size_t>(index)].map);
    special[index].decode = specialDecode(index);
  }
  return catalogue;
}

HighMap entryMap(const DecodeEntry& entry) {
  if (entry.lastPair == nullptr) return *entry.map;
  HighMap map;
  composeInto(map, *entry.map, *entry.lastPair);
  return map;
}

}  // namespace glifon
