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

void resetHistogram(Histogram& histogram);

inline void countByte(Histogram& histogram, int byte) { ++histogram.records[byte - 0x80].count; }

}  // namespace glifon

#endif  // GLIFON_DETECT_HISTOGRAM_H_
