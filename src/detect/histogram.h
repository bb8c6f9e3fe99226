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

// 128 records; record k counts the byte 0x80 + k.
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

// The bytes of the fifteen records of highest count, most frequent first; the histogram
// itself is left as it is. Bytes of equal count stand in ascending byte order, so a text with
// fewer than fifteen different upper-half bytes always gets the same never-seen bytes in its
// last places.
TopLetters fillTopLetters(const Histogram& histogram);

// Whether any upper-half byte was counted.
bool hasUpperHalfBytes(const Histogram& histogram);

}  // namespace glifon

#endif  // GLIFON_DETECT_HISTOGRAM_H_
