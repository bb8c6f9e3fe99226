#ifndef GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_
#define GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_

// Quoted-printable decoding in the first pass. The special character (usually '=') followed
// by two hexadecimal digits, of either case, stands for the byte of that value. Once one such
// escape has been decoded, the special character followed by a line end is a soft line break
// and vanishes with the line end: one CR or LF, or a CR LF or LF CR pair (but not two LFs or
// two CRs, whose second is a line of its own). Anything else passes unchanged: a special character that
// starts no valid escape stays in the text, and the bytes read after it are given back so
// that the first pass reads them again (they may start an escape of their own).

#include "io/byte_channel.h"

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

// The same rules over a block in memory, for the first pass's fast path: decodeQpBlock
// decodes [from, end) into the same memory from its start (the text never grows) as long as
// the answer needs nothing beyond the block and no line end is open. It stops
// - at end (kEnd);
// - before a CR, when stopAtCr is set, that is not followed in the block by an LF: the
//   line-end rule must see it; a CR right before an LF is dropped here, as that rule would
//   (kCarriageReturn);
// - before a special character with fewer than two bytes after it in the block, which
//   decodeQpEscape then takes over the refill (kShortEscape);
// - right after a decoded CR, when stopAtCr is set, which is stored and then open as a read
//   one would be (kDecodedCr).
// Called only with no CR open.
enum class QpBlockStop { kEnd, kCarriageReturn, kShortEscape, kDecodedCr };
struct QpBlockResult {
  unsigned char* read;     // the first byte not gone over
  unsigned char* written;  // the end of the decoded text, from from
  QpBlockStop stop;
};
QpBlockResult decodeQpBlock(unsigned char* from, unsigned char* end, unsigned char special,
                            bool stopAtCr, QpState& state);
// The same byte by byte, the reference that decodeQpBlock's vector groups are checked
// against.
QpBlockResult decodeQpBlockPlain(unsigned char* from, unsigned char* end, unsigned char special,
                                 bool stopAtCr, QpState& state);

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_QUOTED_PRINTABLE_H_
