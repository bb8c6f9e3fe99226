#include "detect/rating.h"

#include <algorithm>
#include <array>
#include <cstring>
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
int tieKey(int rankedLength, bool holdsIsoOrMac, int triedCount) {
  return rankedLength * 2 + (triedCount > 3 && holdsIsoOrMac ? 1 : 0);
}

int tieKey(const DecodeEntry& entry, int triedCount) {
  return tieKey(rankedLength(entry), entry.holdsIsoOrMac, triedCount);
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

// The three-pair chains, nineteen in twenty of all, are screened before they are rated. At
// any rank, a byte that is no Signature letter loses 2 of the 2 points the rank could earn (a
// cp866 letter, 0 points) or 3 (anything else, -1), and a Signature letter 0 or 1. So the bytes
// a chain makes of the fifteen top letters, each Signature letter counted as losing nothing,
// give the least the chain loses against the best rating, 30. A chain whose least loss puts it
// below the best found so far would be dropped by the ranking, and is not rated at all.
//
// The least loss is kept for all 25 pairs xy at once, in lane 5x + y (xx unused), one byte a
// lane and eight lanes a 64-bit word: fifteen ranks lose at most 45, so a sum of lanes never
// carries into the next one.
constexpr int kPairLanes = kCodePageCount * kCodePageCount;
constexpr int kLaneWords = (kPairLanes + 7) / 8;
constexpr std::uint64_t kLaneOnes = 0x0101010101010101u;
constexpr std::uint64_t kLaneHighBits = 0x8080808080808080u;

using LaneSums = std::array<std::uint64_t, kLaneWords>;

int laneOf(int x, int y) { return x * kCodePageCount + y; }

struct PairTables {
  HighMap maps[kCodePageCount][kCodePageCount] = {};
  // [b - 0x80]: for each pair, the least a rank loses whose top letter the chain so far has
  // made b, with the pair applied last.
  LaneSums leastLost[kHighMapSize] = {};
};

PairTables makePairTables() {
  PairTables tables;
  bool signature[256] = {};
  for (int s = 0; s < kSignatureLength; ++s) {
    signature[Signature[static_cast<std::size_t>(s)]] = true;
  }
  for (int x = 0; x < kCodePageCount; ++x) {
    for (int y = 0; y < kCodePageCount; ++y) {
      // cp866 to itself is the one pair of equal pages that a chain may hold.
      if (x == y && x != 0) continue;
      Decode pair;
      pair.stepCount = 1;
      pair.steps[0] = {static_cast<CodePage>(x), static_cast<CodePage>(y)};
      const HighMap& map = tables.maps[x][y] = decodeMap(pair);
      if (x == y) continue;
      const int lane = laneOf(x, y);
      for (int b = 0x80; b <= 0xFF; ++b) {
        const unsigned char made = highMapAt(map, b);
        const std::uint64_t lost = signature[made] ? 0 : isCp866Letter(made) ? 2 : 3;
        tables.leastLost[b - 0x80][static_cast<std::size_t>(lane / 8)] |= lost << (lane % 8 * 8);
      }
    }
  }
  return tables;
}

// The pair maps do not depend on the text: made once per process.
const PairTables& pairTables() {
  static const PairTables tables = makePairTables();
  return tables;
}

// The lanes, as bits, of the last pairs after which a two-pair prefix that has made `bytes` of
// the top letters may still lose no more than mostLost (0..46).
std::uint32_t openLanes(const PairTables& tables, const unsigned char* bytes, int mostLost) {
  LaneSums sum{};
  for (int p = 0; p < kTopLetterCount; ++p) {
    const LaneSums& lost = tables.leastLost[bytes[p] - 0x80];
    for (int w = 0; w < kLaneWords; ++w) sum[w] += lost[w];
  }
  // A lane's high bit is set by adding 127 - mostLost exactly when it holds more than mostLost;
  // no lane carries (45 + 127 < 256). The high bits of the open lanes are gathered into bits
  // 56..63 by one multiplication, whose partial products fall on distinct bits.
  const std::uint64_t bias = kLaneOnes * static_cast<std::uint64_t>(127 - mostLost);
  std::uint32_t open = 0;
  for (int w = 0; w < kLaneWords; ++w) {
    const std::uint64_t within = ~(sum[w] + bias) & kLaneHighBits;
    open |= static_cast<std::uint32_t>(((within >> 7) * 0x0102040810204080u) >> 56) << (8 * w);
  }
  return open;
}

// The index of the lowest bit set in a mask that is not 0.
int lowestBit(std::uint32_t mask) {
  static constexpr unsigned char kDeBruijnPlaces[32] = {0,  1,  28, 2,  29, 14, 24, 3,  30, 22, 20,
                                                        15, 25, 17, 4,  8,  31, 27, 13, 23, 21, 19,
                                                        16, 7,  26, 12, 18, 6,  11, 5,  10, 9};
  return kDeBruijnPlaces[((mask & (0u - mask)) * 0x077CB531u) >> 27];
}

}  // namespace

Rater makeRater(const TopLetters& topLetters) {
  Rater rater;
  rater.topLetters = topLetters;
  std::int8_t upperHalf[128];
  for (int m = 0x80; m <= 0xFF; ++m) upperHalf[m - 0x80] = isCp866Letter(m) ? 0 : -1;
  for (int p = 0; p < kTopLetterCount; ++p) {
    std::memcpy(&rater.points[p][0x80], upperHalf, sizeof upperHalf);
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

std::vector<BestRated> bestRatedDecodes(int triedCount, const TopLetters& topLetters) {
  const int n = std::min(std::max(triedCount, 1), kCodePageCount);
  const Rater rater = makeRater(topLetters);
  const PairTables& tables = pairTables();
  const auto& pairs = tables.maps;
  // The rating of a chain from the bytes its pairs have made of the top letters.
  const auto rate = [&rater](const unsigned char* bytes) {
    return sumPoints(rater, [bytes](std::size_t p) { return bytes[p]; });
  };
  const auto through = [](const HighMap& map, const unsigned char* from, unsigned char* to) {
    for (int p = 0; p < kTopLetterCount; ++p) to[p] = highMapAt(map, from[p]);
  };
  // The best so far, in the catalogue's build order: the special decodes, then the one-, two-
  // and three-pair chains, each block in the order the catalogue enumerates it.
  std::vector<BestRated> best;
  int bestRating = kWorstRating - 1;
  const auto offer = [&](std::int16_t rating, const Decode& decode, int tie) {
    if (rating < bestRating) return;
    if (rating > bestRating) {
      bestRating = rating;
      best.clear();
    }
    best.push_back({decode, rating, tie});
  };
  for (int index = 0; index < kSpecialTableCount; ++index) {
    const char name[kDecodeNameSize] = {'s', static_cast<char>(index % 256),
                                        static_cast<char>(index / 256)};
    offer(rateMap(SpecialTables[static_cast<std::size_t>(index)].map, rater), specialDecode(index),
          tieKey(3, std::strpbrk(name, "im") != nullptr, triedCount));
  }
  const auto isIsoOrMac = [](int index) { return index == 3 || index == 4; };
  const auto step = [](int x, int y) {
    return DecodeStep{static_cast<CodePage>(x), static_cast<CodePage>(y)};
  };
  // The lanes of the pairs of two different pages among the first n.
  std::uint32_t lastPairs = 0;
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      if (x != y) lastPairs |= std::uint32_t{1} << laneOf(x, y);
    }
  }
  const unsigned char* top = topLetters.data();
  unsigned char first[kTopLetterCount], third[kTopLetterCount];
  for (int x1 = 0; x1 < n; ++x1) {
    for (int y1 = 0; y1 < n; ++y1) {
      if (x1 != 0 && x1 == y1) continue;
      through(pairs[x1][y1], top, first);
      Decode chain;
      chain.stepCount = 1;
      chain.steps[0] = step(x1, y1);
      offer(rate(first), chain, tieKey(2, isIsoOrMac(x1) || isIsoOrMac(y1), triedCount));
    }
  }
  // The two- and three-pair blocks walk the same loops, the catalogue's; what the two-pair
  // chains make of the top letters is kept for the three-pair chains they start.
  constexpr int kPairCount = kCodePageCount * (kCodePageCount - 1);
  unsigned char madeByPrefix[kPairCount * (kPairCount - 1)][kTopLetterCount];
  for (int length = 2; length <= 3; ++length) {
    int prefix = 0;
    for (int x1 = 0; x1 < n; ++x1) {
      for (int y1 = 0; y1 < n; ++y1) {
        if (x1 == y1) continue;
        if (length == 2) through(pairs[x1][y1], top, first);
        const bool isoOrMac1 = isIsoOrMac(x1) || isIsoOrMac(y1);
        for (int x2 = 0; x2 < n; ++x2) {
          for (int y2 = 0; y2 < n; ++y2) {
            if (x2 == y2 || (x2 == y1 && y2 == x1)) continue;
            unsigned char* second = madeByPrefix[prefix++];
            if (length == 2) through(pairs[x2][y2], first, second);
            const bool isoOrMac2 = isoOrMac1 || isIsoOrMac(x2) || isIsoOrMac(y2);
            Decode chain;
            chain.stepCount = 2;
            chain.steps[0] = step(x1, y1);
            chain.steps[1] = step(x2, y2);
            if (length == 2) {
              offer(rate(second), chain, tieKey(4, isoOrMac2, triedCount));
              continue;
            }
            chain.stepCount = 3;
            // The last pairs in the catalogue's order (lane order); the best may rise among
            // them, which offer() sees to.
            std::uint32_t open = openLanes(tables, second, kBestRating - bestRating) & lastPairs &
                                 ~(std::uint32_t{1} << laneOf(y2, x2));
            for (; open != 0; open &= open - 1) {
              const int lane = lowestBit(open);
              const int x3 = lane / kCodePageCount;
              const int y3 = lane % kCodePageCount;
              through(pairs[x3][y3], second, third);
              chain.steps[2] = step(x3, y3);
              offer(rate(third), chain,
                    tieKey(6, isoOrMac2 || isIsoOrMac(x3) || isIsoOrMac(y3), triedCount));
            }
          }
        }
      }
    }
  }
  // The ranking's order among equal ratings: ranked length, then 'i' or 'm' last, and the
  // build order where those are equal.
  std::stable_sort(best.begin(), best.end(),
                   [](const BestRated& a, const BestRated& b) { return a.tie < b.tie; });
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
