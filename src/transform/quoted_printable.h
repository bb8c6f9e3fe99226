#ifndef GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_
#define GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_

// Quoted-printable decoding in the first pass. The special character (usually '=') followed
// by two hexadecimal digits, of either case, stands for the byte of that value. Once one such
// escape has been decoded, the special character followed by a line end is a soft line break
// and vanishes with the line end. Anything else passes unchanged: a special character that
// starts no valid escape stays in the text, and the bytes read after it are given back so
// that the first pass reads them again (they may start an escape of their own).

#include "run/byte_channel.h"

namespace glifon {

// decodeQpEscape's answer when a soft line break was removed: no byte to store.
constexpr int kQpNoByte = -2;

// What the quoted-printable step remembers for the whole first pass.
struct QpState {
  bool escapeSeen = false;  // a hexadecimal pair has been decoded; soft breaks count from then
};

// c minus 0x20 for a..z, c unchanged otherwise.
constexpr int asciiUpper(int c) { return c >= 0x61 && c <= 0x7A ? c - 0x20 : c; }

// 0-9, A-F or a-f; nothing else, and not the end of input.
constexpr bool isHexDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The byte that two hexadecimal digits stand for. Only called with two hexadecimal digits.
constexpr int hexPairValue(int first, int second) {
  auto digit = [](int c) { return c <= 0x39 ? c - 0x30 : asciiUpper(c) - 0x37; };
  return digit(first) * 16 + digit(second);
}

// Called when the first pass has just read the special character. Reads up to two further
// bytes from the channel, gives back what it does not use (never the end of input), and
// answers the byte to store in place of the special character, or kQpNoByte.
int decodeQpEscape(InputChannel& in, unsigned char special, QpState& state);

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_
