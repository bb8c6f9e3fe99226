#include "transform/quoted_printable.h"

namespace glifon {
namespace {

constexpr bool isLineEnd(int c) { return c == 0x0D || c == 0x0A; }

}  // namespace

int decodeQpEscape(InputChannel& in, unsigned char special, QpState& state) {
  const int f = in.readByte();
  if (isHexDigit(f)) {
    const int g = in.readByte();
    if (isHexDigit(g)) {
      state.escapeSeen = true;
      return hexPairValue(f, g);
    }
    // Last in, first out: f is read again first, then g. Giving back the end of input does
    // nothing, so the pass meets it at its next read.
    in.unreadByte(g);
    in.unreadByte(f);
    return special;
  }
  if (state.escapeSeen && isLineEnd(f)) {
    // A soft line break: one line-end byte, and one more directly after it, belong to it.
    const int h = in.readByte();
    if (!isLineEnd(h)) in.unreadByte(h);
    return kQpNoByte;
  }
  in.unreadByte(f);
  return special;
}

}  // namespace glifon
