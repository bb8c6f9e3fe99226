#ifndef GLIFON_TESTS_DETECT_RANKING_REFERENCE_H_
#define GLIFON_TESTS_DETECT_RANKING_REFERENCE_H_

// The ranking's keys as a plain comparison: the reference that the ranking's counting sort
// is checked against.

#include "detect/decode_catalogue.h"

namespace glifon {

// Negative when a ranks before b, positive when after, 0 when the keys do not tell them apart:
// rating first (higher first), then name length with a special decode counting 3, then, only
// when more than three code pages are tried, names without 'i' or 'm' first.
inline int compareRanking(const DecodeEntry& a, const DecodeEntry& b, int triedCount) {
  if (a.rating != b.rating) return a.rating > b.rating ? -1 : 1;
  const auto rankedLength = [](const DecodeEntry& e) {
    return e.decode.kind == DecodeKind::kSpecial ? 3 : static_cast<int>(e.length);
  };
  const int lengthA = rankedLength(a);
  const int lengthB = rankedLength(b);
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  if (triedCount > 3 && a.holdsIsoOrMac != b.holdsIsoOrMac) return a.holdsIsoOrMac ? 1 : -1;
  return 0;
}

}  // namespace glifon

#endif  // GLIFON_TESTS_DETECT_RANKING_REFERENCE_H_
