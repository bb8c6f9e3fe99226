#include "detect/histogram.h"

namespace glifon {

void resetHistogram(Histogram& histogram) {
  for (int k = 0; k < 128; ++k) {
    histogram.records[static_cast<std::size_t>(k)] = {0, static_cast<unsigned char>(0x80 + k)};
  }
}

}  // namespace glifon
