/*
 * Prepares the 128 upper-half byte counters and ranks them; resetHistogram has to run before any
 * counting, since it also gives each record the byte value that fillTopLetters reports.
 */
#include "detect/histogram.h"

#include <algorithm>

namespace glifon {

void resetHistogram(Histogram& histogram) {
  for (int k = 0; k < 128; ++k) {
    histogram.records[static_cast<std::size_t>(k)] = {0, static_cast<unsigned char>(0x80 + k)};
  }
}

int compareCounts(const HistogramRecord& a, const HistogramRecord& b) {
  if (a.count > b.count) return -1;
  if (a.count < b.count) return 1;
  return 0;
}

bool hasUpperHalfBytes(const Histogram& histogram) {
  for (const HistogramRecord& record : histogram.records) {
    if (record.count != 0) return true;
  }
  return false;
}

TopLetters fillTopLetters(const Histogram& counts) {
  // Sorted in a copy, because countByte finds a record by its position.
  Histogram histogram = counts;
  // Ties stay in ascending byte order only because the sort is stable.
  std::stable_sort(
      histogram.records.begin(), histogram.records.end(),
      [](const HistogramRecord& a, const HistogramRecord& b) { return compareCounts(a, b) < 0; });
  TopLetters top{};
  for (int p = 0; p < kTopLetterCount; ++p) {
    top[static_cast<std::size_t>(p)] = histogram.records[static_cast<std::size_t>(p)].byte;
  }
  return top;
}

}  // namespace glifon
