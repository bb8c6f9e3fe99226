#ifndef GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_
#define GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_

#include "run/byte_channel.h"

namespace glifon {

// decodeQpEscape's answer when a soft line break was removed: no byte to store.
constexpr int kQpNoByte = -2;

// What the quoted-printable step remembers for the whole first pass.
struct QpState {
  bool escapeSeen = false;  // a hexadecimal pair has been decoded; soft breaks count from then
};

// Called when the first pass has just read the special character. Reads what follows from
// the channel, gives back what it does not use, and answers the byte to store in place of
// the special character, or kQpNoByte.
int decodeQpEscape(InputChannel& in, unsigned char special, QpState& state);

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_
