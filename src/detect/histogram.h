#ifndef GLIFON_DETECT_HISTOGRAM_H_
#define GLIFON_DETECT_HISTOGRAM_H_

#include <array>
#include <cstdint>

namespace glifon {

// How often one upper-half byte occurred in the spooled text. Counts are 64-bit so that a
// text of many gigabytes of one byte cannot wrap them.
struct HistogramRecord {
  std::int64_t count;
  unsigned char byte;
};

// 128 records; until it is sorted, record k counts the byte 0x80 + k.
struct Histogram {
  std::array<HistogramRecord, 128> records;
};

constexpr int kTopLetterCount = 15;

// The fifteen most frequent upper-half bytes of the text, the most frequent first.
using TopLetters = std::array<unsigned char, kTopLetterCount>;

void resetHistogram(Histogram& histogram);

inline void countByte(Histogram& histogram, int byte) { ++histogram.records[byte - 0x80].count; }

// -1 when a occurred more often than b, +1 when less often, 0 for equal counts.
int compareCounts(const HistogramRecord& a, const HistogramRecord& b);

// Sorts the records by count, most frequent first, and gives the bytes of the first fifteen.
// The sort is stable: bytes of equal count stay in ascending byte order (as reset leaves
// them), so a text with fewer than fifteen different upper-half bytes always gets the same
// never-seen bytes in its last places.
TopLetters fillTopLetters(Histogram& histogram);

}  // namespace glifon

#endif  // GLIFON_DETECT_HISTOGRAM_H_
