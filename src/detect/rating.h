#ifndef GLIFON_DETECT_RATING_H_
#define GLIFON_DETECT_RATING_H_

// Rating and ranking of the decodes. A decode is rated by what it makes of the text's fifteen
// most frequent upper-half bytes: each one that comes out as the Signature letter of the same
// frequency rank earns 2, one that comes out as another of the fifteen frequent letters 1, a
// rarer cp866 letter 0, anything else -1. So 30 means the text's frequencies are exactly those
// of Russian, and -15 that none of the fifteen becomes a letter.
//
// The ranking sorts the catalogue by rating, then by name length (a special decode counting
// 3), then, with five pages tried, puts names that hold 'i' or 'm' after the others. The sort
// is stable, so decodes that these keys cannot tell apart (such as di and id, whose maps are
// equal) keep the catalogue's build order, and the same text ranks the same everywhere.

#include <cstdint>
#include <vector>

#include "detect/decode_catalogue.h"
#include "detect/histogram.h"
#include "tables/code_tables.h"

namespace glifon {

// The cp866 letters А..Я, а..п and р..я; Ё, ё and every other upper-half byte are not.
inline bool isCp866Letter(int byte) {
  return (byte >= 0x80 && byte <= 0xAF) || (byte >= 0xE0 && byte <= 0xEF);
}

// What rating needs from the text, prepared once per ranking: the points each cp866 byte
// earns at each rank of the top letters, so that rating a map is fifteen look-ups and a sum.
struct Rater {
  TopLetters topLetters{};
  std::int8_t points[kTopLetterCount][256] = {};  // [rank][cp866 byte]; only 0x80..0xFF used
  // The top letters sent through the last two-pair prefix that a chain was rated with:
  // consecutive chains share it, and then only their last pair remains to be applied. Keyed
  // by the prefix map's address, which no re-ordering of the catalogue changes.
  const HighMap* prefix = nullptr;
  unsigned char prefixBytes[kTopLetterCount] = {};
};

Rater makeRater(const TopLetters& topLetters);

// The rating of one decode map against the text's top letters: -15..30.
std::int16_t rateMap(const HighMap& map, const Rater& rater);

// Rates the entry at a position. A three-pair chain is rated through its prefix and its last
// pair (the same fifteen bytes its composed map would give).
void rateDecode(DecodeCatalogue& catalogue, int position, Rater& rater);

// Rates every entry in the catalogue's current order, then puts the catalogue in ranking
// order: a stable order by rating (higher first), then ranked length (a special decode
// counting 3), then, with more than three pages tried, names without 'i' or 'm' first.
void rankDecodes(DecodeCatalogue& catalogue, const TopLetters& topLetters);

// A decode of the best rating, with its place among equal ratings (the ranking's keys after
// the rating).
struct BestRated {
  Decode decode;
  std::int16_t rating;
  int tie;
};

// The decodes of the best rating over the first triedCount code pages, in ranking order: the
// start of what rankDecodes puts first in the catalogue buildDecodeCatalogue(triedCount)
// makes, found by walking the catalogue's chains without making it. A chain is rated on the
// bytes its pairs make of the fifteen top letters alone.
std::vector<BestRated> bestRatedDecodes(int triedCount, const TopLetters& topLetters);

}  // namespace glifon

#endif  // GLIFON_DETECT_RATING_H_
