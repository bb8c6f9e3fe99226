#ifndef GLIFON_DETECT_DECODE_CATALOGUE_H_
#define GLIFON_DETECT_DECODE_CATALOGUE_H_

// The catalogue of every candidate decode of the input into cp866 (detect/decode.h): each
// chain of one to three pair conversions between the code pages tried, and each special table.
//
// Every entry carries its decode as a value and its name spelt in letters (a pair xy of
// letters a step; the special decodes "s" and their table index, low byte then high byte).
// Only the one- and two-pair chains keep a map of their own (401 of them with five pages);
// a three-pair chain, nineteen in twenty of all entries, points to its two-pair prefix's map
// and its last pair's, which the rating applies one after the other. The pointers go into
// the catalogue's own storage, so they stay right whatever order the ranking puts the
// entries in.

#include <cstdint>
#include <vector>

#include "detect/decode.h"
#include "tables/code_tables.h"

namespace glifon {

// Chains over five code pages: 1 + P + P(P-1) + P(P-1)^2 with P = 20 ordered pairs.
constexpr int kChainCapacity = 7621;
constexpr int kCatalogueCapacity = kChainCapacity + kSpecialTableCount;
// Room for the longest name (six letters), its zero and a zero pad: names compare as 8 bytes.
constexpr int kDecodeNameSize = 8;

// A special decode's name carries its index in two bytes after the 's'. With fewer than 256
// tables the high byte is zero, so every name is zero after its terminator and two names are
// equal as strings exactly when their eight bytes are equal.
static_assert(kSpecialTableCount < 256, "special decode names must stay zero-padded");

// One candidate decode.
struct DecodeEntry {
  std::int16_t rating = 0;     // filled by the ranking
  std::uint8_t length = 0;     // length of the name as a string ("s" counts 1)
  bool holdsIsoOrMac = false;  // the name holds 'i' or 'm'
  char name[kDecodeNameSize] = {};
  Decode decode;
  // The decode's map; for a three-pair chain its two-pair prefix's map, followed by lastPair.
  const HighMap* map = nullptr;
  const HighMap* lastPair = nullptr;  // three-pair chains only
};

struct DecodeCatalogue {
  DecodeCatalogue() = default;
  // Entries point into storedMaps, so the catalogue may move but not be copied.
  DecodeCatalogue(const DecodeCatalogue&) = delete;
  DecodeCatalogue& operator=(const DecodeCatalogue&) = delete;
  DecodeCatalogue(DecodeCatalogue&&) = default;
  DecodeCatalogue& operator=(DecodeCatalogue&&) = default;

  int triedCount = 5;
  std::vector<DecodeEntry> entries;  // room for kCatalogueCapacity; size() is the entry count
  std::vector<HighMap> storedMaps;   // the maps of the one- and two-pair chains
};

// The order of the catalogue's chains, which ties between equal ratings follow. Every walk
// over the chains in that order (the catalogue's build, the detectors that rate the chains
// without a catalogue) goes through these, so that none of them can drift from the others.
//
// The first pairs over the first n code pages, visit(x, y): dd, the one pair of equal pages,
// and every pair of two different pages, x before y, each in index order.
template <typename Visit>
constexpr void forEachFirstPair(int n, const Visit& visit) {
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      if (x == 0 || x != y) visit(x, y);
}

// The pairs that may follow the pair xy in a chain, visit(x2, y2), in index order: two
// different pages, and not yx, which would only undo xy and lengthen a shorter chain.
template <typename Visit>
constexpr void forEachNextPair(int n, int x, int y, const Visit& visit) {
  for (int x2 = 0; x2 < n; ++x2)
    for (int y2 = 0; y2 < n; ++y2)
      if (x2 != y2 && !(x2 == y && y2 == x)) visit(x2, y2);
}

// The two-pair chains in the order of their block, visit(x1, y1, x2, y2): the first pairs in
// their order (dd starts none), each followed by its next pairs. The three-pair block follows
// the same order, each two-pair chain followed by forEachNextPair of its second pair.
template <typename Visit>
constexpr void forEachTwoPairChain(int n, const Visit& visit) {
  forEachFirstPair(n, [&](int x1, int y1) {
    if (x1 == y1) return;
    forEachNextPair(n, x1, y1, [&](int x2, int y2) { visit(x1, y1, x2, y2); });
  });
}

// Builds the catalogue of every decode over the first triedCount (5 or 3) code pages of
// "dkwim" in order of name length: the special decodes, then the one-pair, two-pair and
// three-pair chains, each block in the order the chains are enumerated (the order a stable
// sort by compareNameLength gives).
DecodeCatalogue buildDecodeCatalogue(int triedCount);

// Negative, zero or positive as a's name is shorter than, as long as or longer than b's.
int compareNameLength(const DecodeEntry& a, const DecodeEntry& b);

// The map of an entry's decode, from the maps it points to: equal to decodeMap(entry.decode).
HighMap entryMap(const DecodeEntry& entry);

}  // namespace glifon

#endif  // GLIFON_DETECT_DECODE_CATALOGUE_H_
