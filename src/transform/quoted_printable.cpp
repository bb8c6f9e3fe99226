#include "transform/quoted_printable.h"

namespace glifon {

int decodeQpEscape(InputChannel& /*in*/, unsigned char special, QpState& /*state*/) {
  return special;
}

}  // namespace glifon
