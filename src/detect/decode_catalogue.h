#ifndef GLIFON_DETECT_DECODE_CATALOGUE_H_
#define GLIFON_DETECT_DECODE_CATALOGUE_H_

// The catalogue of every candidate decode of the input into cp866: each chain of one to three
// pair conversions between the code pages tried, and each special table.
//
// A decode name spells its steps: a pair xy reads a byte as code page x and writes the same
// character in code page y; a chain is up to three pairs, applied left to right, and its last
// result is read as cp866. A special decode's name holds 's' and its table's index (low byte,
// then high byte), so the single special table's name is the string "s".
//
// Only the one- and two-pair chains keep a map of their own (401 of them with five pages). The
// three-pair chains, nineteen in twenty of all entries, are composed on demand into one scratch
// map from their two-pair prefix and their last pair. A one-entry prefix cache spares the walk
// for the prefix when consecutive compositions share it; it is checked by name, not trusted by
// position, so it stays right after the catalogue has been re-sorted by rating.

#include <cstdint>
#include <vector>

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
  const HighMap* map = nullptr;  // none for three-pair chains
};

// The last two-pair prefix that composeChainMap looked up.
struct PrefixCache {
  int position = 0;
  const HighMap* map = nullptr;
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
  // The stored map of each one-pair entry by the indices of its two letters, null where the
  // catalogue has no such pair (kk, or a page not tried): the last pair of a chain is found
  // here by its letters.
  const HighMap* pairMaps[kCodePageCount][kCodePageCount] = {};
  HighMap scratchMap{};  // the most recently composed three-pair map
  PrefixCache prefixCache;
};

// Builds the inverse tables and the catalogue of every decode over the first triedCount
// (5 or 3) code pages of "dkwim" in order of name length: the special decodes, then the
// one-pair, two-pair and three-pair chains, each block in the order the chains are enumerated
// (the order a stable sort by compareNameLength gives).
DecodeCatalogue buildDecodeCatalogue(int triedCount);

// Negative, zero or positive as a's name is shorter than, as long as or longer than b's.
int compareNameLength(const DecodeEntry& a, const DecodeEntry& b);

// The two stored maps a three-pair chain is made of: its two-pair prefix's, found through the
// prefix cache, and its last pair's. Both null for a name of at most four letters, or
// one whose prefix or last pair the catalogue lacks.
struct ChainParts {
  const HighMap* prefix = nullptr;
  const HighMap* last = nullptr;
};
ChainParts findChainParts(DecodeCatalogue& catalogue, const char* name);

// The scratch map filled with the map of a six-letter chain. A shorter name, or one whose
// prefix or last pair the catalogue lacks, leaves the scratch map as it was.
const HighMap& composeChainMap(DecodeCatalogue& catalogue, const char* name);

// The map of the decode with exactly this name (composed into the scratch map for a
// three-pair chain, valid until the next composition), or null when no entry has the name.
const HighMap* findDecodeMap(DecodeCatalogue& catalogue, const char* name);

}  // namespace glifon

#endif  // GLIFON_DETECT_DECODE_CATALOGUE_H_
