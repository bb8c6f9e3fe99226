#include "detect/decode_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "run/process_exit.h"

namespace glifon {
namespace {

// A name as its eight zero-padded bytes: two names are equal as strings exactly when these
// are equal, so the walks below compare one integer per entry.
std::uint64_t nameBits(const char (&name)[kDecodeNameSize]) {
  std::uint64_t bits;
  std::memcpy(&bits, name, sizeof bits);
  return bits;
}

// The first count characters of a name (fewer if it ends sooner), padded like an entry's.
std::uint64_t nameBits(const char* name, std::size_t count) {
  char padded[kDecodeNameSize] = {};
  for (std::size_t i = 0; i < count && i < kDecodeNameSize - 1 && name[i] != '\0'; ++i) {
    padded[i] = name[i];
  }
  return nameBits(padded);
}

bool hasName(const DecodeCatalogue& catalogue, std::size_t position, std::uint64_t bits) {
  return position < catalogue.entries.size() && nameBits(catalogue.entries[position].name) == bits;
}

// The first position whose name has these bits, or -1.
int findPosition(const DecodeCatalogue& catalogue, std::uint64_t bits) {
  const int count = static_cast<int>(catalogue.entries.size());
  for (int i = 0; i < count; ++i) {
    if (nameBits(catalogue.entries[static_cast<std::size_t>(i)].name) == bits) return i;
  }
  return -1;
}

// The index of each code page letter by character, -1 for any other character.
struct LetterIndices {
  signed char index[256];
  constexpr LetterIndices() : index() {
    for (int c = 0; c < 256; ++c) index[c] = -1;
    for (int i = 0; i < kCodePageCount; ++i) {
      index[static_cast<unsigned char>(kCodePageLetters[i])] = static_cast<signed char>(i);
    }
  }
};
constexpr LetterIndices kLetterIndices;

int letterIndex(char letter) { return kLetterIndices.index[static_cast<unsigned char>(letter)]; }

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
              bool holdsIsoOrMac, const HighMap* map) {
  std::memcpy(entry.name, name, count);
  entry.length = static_cast<std::uint8_t>(length);
  entry.holdsIsoOrMac = holdsIsoOrMac;
  entry.map = map;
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
  HighMap work;
  char name[kDecodeNameSize] = {};
  for (int x1 = 0; x1 < n; ++x1) {
    for (int y1 = 0; y1 < n; ++y1) {
      // dd is the one pair of equal letters.
      if (x1 != 0 && x1 == y1) continue;
      name[0] = kCodePageLetters[x1];
      name[1] = kCodePageLetters[y1];
      const bool isoOrMac1 = isIsoOrMac(x1) || isIsoOrMac(y1);
      const HighMap* map1 = storeMap(catalogue, pairs[x1][y1]);
      catalogue.pairMaps[x1][y1] = map1;
      setEntry(*onePair++, name, 2, 2, isoOrMac1, map1);
      if (x1 == y1) continue;
      for (int x2 = 0; x2 < n; ++x2) {
        for (int y2 = 0; y2 < n; ++y2) {
          // A pair that undoes the one before it would only lengthen a shorter chain.
          if (x2 == y2 || (x2 == y1 && y2 == x1)) continue;
          name[2] = kCodePageLetters[x2];
          name[3] = kCodePageLetters[y2];
          composeInto(work, pairs[x1][y1], pairs[x2][y2]);
          const bool isoOrMac2 = isoOrMac1 || isIsoOrMac(x2) || isIsoOrMac(y2);
          setEntry(*twoPair++, name, 4, 4, isoOrMac2, storeMap(catalogue, work));
          for (int x3 = 0; x3 < n; ++x3) {
            for (int y3 = 0; y3 < n; ++y3) {
              if (x3 == y3 || (x3 == y2 && y3 == x2)) continue;
              name[4] = kCodePageLetters[x3];
              name[5] = kCodePageLetters[y3];
              setEntry(*threePair++, name, 6, 6, isoOrMac2 || isIsoOrMac(x3) || isIsoOrMac(y3),
                       nullptr);
            }
          }
          name[4] = name[5] = '\0';
        }
      }
      name[2] = name[3] = '\0';
    }
  }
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
    std::fputs("Not enough memory for the decode catalogue\n", stderr);
    endProcess(1);
  }
  buildInverseTables();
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
  }
  return catalogue;
}

namespace {

// Whether a name has more than four characters.
bool isThreePairName(const char* name) {
  for (int i = 0; i <= 4; ++i) {
    if (name[i] == '\0') return false;
  }
  return true;
}

}  // namespace

ChainParts findChainParts(DecodeCatalogue& catalogue, const char* name) {
  if (!isThreePairName(name) || catalogue.entries.empty()) return {};
  PrefixCache& cache = catalogue.prefixCache;
  if (cache.map == nullptr) cache.map = catalogue.entries.front().map;
  char prefixName[kDecodeNameSize] = {};
  std::memcpy(prefixName, name, 4);
  const std::uint64_t prefix = nameBits(prefixName);
  const std::size_t cached = static_cast<std::size_t>(cache.position);
  if (!hasName(catalogue, cached, prefix)) {
    // Names are unique, so any position that holds the prefix is the one a walk from the
    // start would find. Chains that are rated in catalogue order meet their prefixes one after
    // the other, so the entry after the cached one is tried before the walk.
    int found = static_cast<int>(cached) + 1;
    if (!hasName(catalogue, static_cast<std::size_t>(found), prefix)) {
      found = findPosition(catalogue, prefix);
    }
    if (found < 0) return {};
    cache.position = found;
    cache.map = catalogue.entries[static_cast<std::size_t>(found)].map;
  }
  const int x3 = letterIndex(name[4]);
  const int y3 = letterIndex(name[5]);
  if (x3 < 0 || y3 < 0 || cache.map == nullptr) return {};
  const HighMap* last = catalogue.pairMaps[x3][y3];
  if (last == nullptr) return {};
  return {cache.map, last};
}

const HighMap& composeChainMap(DecodeCatalogue& catalogue, const char* name) {
  const ChainParts parts = findChainParts(catalogue, name);
  if (parts.prefix != nullptr) composeInto(catalogue.scratchMap, *parts.prefix, *parts.last);
  return catalogue.scratchMap;
}

const HighMap* findDecodeMap(DecodeCatalogue& catalogue, const char* name) {
  if (std::strlen(name) >= kDecodeNameSize) return nullptr;
  const int position = findPosition(catalogue, nameBits(name, kDecodeNameSize - 1));
  if (position < 0) return nullptr;
  const DecodeEntry& entry = catalogue.entries[static_cast<std::size_t>(position)];
  return entry.map != nullptr ? entry.map : &composeChainMap(catalogue, entry.name);
}

}  // namespace glifon
