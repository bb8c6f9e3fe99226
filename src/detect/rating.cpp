#include "detect/rating.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace glifon {
namespace {

constexpr int kBestRating = 2 * kTopLetterCount;
constexpr int kWorstRating = -kTopLetterCount;

// A special decode counts 3, between the one-pair and the two-pair chains.
int rankedLength(const DecodeEntry& entry) {
  return entry.decode.kind == DecodeKind::kSpecial ? 3 : entry.length;
}

// A small number that orders entries by the ranking's keys: rating first (higher
// first), then ranked length (2, 3, 4 or 6), then, with five pages, 'i' or 'm' last.
constexpr int kLengthSlots = 8;
constexpr int kRankKeyCount = (kBestRating - kWorstRating + 1) * kLengthSlots * 2;

// Positions in the catalogue travel as 16-bit numbers while it is put in ranking order.
static_assert(kCatalogueCapacity <= 65536, "catalogue positions must fit 16 bits");

// The keys after the rating.
int tieKey(const DecodeEntry& entry, int triedCount) {
  const int isoOrMac = triedCount > 3 && entry.holdsIsoOrMac ? 1 : 0;
  return rankedLength(entry) * 2 + isoOrMac;
}

int rankKey(const DecodeEntry& entry, int triedCount) {
  return (kBestRating - entry.rating) * kLengthSlots * 2 + tieKey(entry, triedCount);
}

// The points of the fifteen decoded top letters, decode(p) giving the one of rank p. The sum
// is spelled out over the ranks so that the fifteen look-ups can overlap.
template <typename Decode, std::size_t... P>
std::int16_t sumPoints(const Rater& rater, Decode decode, std::index_sequence<P...>) {
  return static_cast<std::int16_t>((rater.points[P][decode(P)] + ...));
}

template <typename Decode>
std::int16_t sumPoints(const Rater& rater, Decode decode) {
  return sumPoints(rater, decode, std::make_index_sequence<kTopLetterCount>());
}

}  // namespace

Rater makeRater(const TopLetters& topLetters) {
  Rater rater;
  rater.topLetters = topLetters;
  for (int p = 0; p < kTopLetterCount; ++p) {
    for (int m = 0x80; m <= 0xFF; ++m) rater.points[p][m] = isCp866Letter(m) ? 0 : -1;
    for (int s = 0; s < kSignatureLength; ++s) {
      rater.points[p][Signature[static_cast<std::size_t>(s)]] = s == p ? 2 : 1;
    }
  }
  return rater;
}

std::int16_t rateMap(const HighMap& map, const Rater& rater) {
  return sumPoints(rater, [&](std::size_t p) { return highMapAt(map, rater.topLetters[p]); });
}

std::int16_t rateEntry(const DecodeEntry& entry, Rater& rater) {
  if (entry.lastPair == nullptr) return rateMap(*entry.map, rater);
  if (entry.map != rater.prefix) {
    rater.prefix = entry.map;
    for (int p = 0; p < kTopLetterCount; ++p) {
      rater.prefixBytes[p] = highMapAt(*entry.map, rater.topLetters[static_cast<std::size_t>(p)]);
    }
  }
  const HighMap& last = *entry.lastPair;
  return sumPoints(rater, [&](std::size_t p) { return highMapAt(last, rater.prefixBytes[p]); });
}

void rateDecode(DecodeCatalogue& catalogue, int position, Rater& rater) {
  DecodeEntry& entry = catalogue.entries[static_cast<std::size_t>(position)];
  entry.rating = rateEntry(entry, rater);
}

std::vector<BestRated> bestRatedDecodes(const DecodeCatalogue& catalogue,
                                        const TopLetters& topLetters) {
  Rater rater = makeRater(topLetters);
  std::vector<BestRated> best;
  std::int16_t bestRating = kWorstRating - 1;
  const int count = static_cast<int>(catalogue.entries.size());
  for (int position = 0; position < count; ++position) {
    const std::int16_t rating =
        rateEntry(catalogue.entries[static_cast<std::size_t>(position)], rater);
    if (rating < bestRating) continue;
    if (rating > bestRating) {
      bestRating = rating;
      best.clear();
    }
    best.push_back({position, rating});
  }
  // The ranking's order among equal ratings: ranked length, then 'i' or 'm' last, and
  // the build order where those are equal.
  const int triedCount = catalogue.triedCount;
  std::stable_sort(best.begin(), best.end(), [&](const BestRated& a, const BestRated& b) {
    const DecodeEntry& x = catalogue.entries[static_cast<std::size_t>(a.position)];
    const DecodeEntry& y = catalogue.entries[static_cast<std::size_t>(b.position)];
    return tieKey(x, triedCount) < tieKey(y, triedCount);
  });
  return best;
}

void rankDecodes(DecodeCatalogue& catalogue, const TopLetters& topLetters) {
  Rater rater = makeRater(topLetters);
  const int count = static_cast<int>(catalogue.entries.size());
  for (int position = 0; position < count; ++position) rateDecode(catalogue, position, rater);

  // A stable counting sort by rankKey: the keys take a few hundred values, so this is two
  // passes over the entries where a comparison sort would need thirteen, and entries of equal
  // key keep their order from the build. Each entry's new position is worked out first, then
  // the entries are moved there in place, one cycle of the permutation at a time.
  const int triedCount = catalogue.triedCount;
  std::vector<std::uint16_t> target(catalogue.entries.size());
  std::array<int, kRankKeyCount + 1> start{};
  for (std::size_t i = 0; i < target.size(); ++i) {
    target[i] = static_cast<std::uint16_t>(rankKey(catalogue.entries[i], triedCount));
    ++start[target[i] + 1];
  }
  for (int k = 1; k <= kRankKeyCount; ++k) start[k] += start[k - 1];
  for (std::uint16_t& t : target) t = static_cast<std::uint16_t>(start[t]++);
  for (std::size_t i = 0; i < target.size(); ++i) {
    while (target[i] != i) {
      const std::size_t j = target[i];
      std::swap(catalogue.entries[i], catalogue.entries[j]);
      std::swap(target[i], target[j]);
    }
  }
}

}  // namespace glifon
