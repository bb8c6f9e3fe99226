#include "transform/quoted_printable.h"

#include "base/ascii.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIFON_QP_VECTOR 1
#include <immintrin.h>
#else
#define GLIFON_QP_VECTOR 0
#endif

namespace glifon {
namespace {


constexpr bool isLineEnd(int c) { return c == kCr || c == kLf; }
constexpr bool isLineEndPair(int first, int second) {
  return (first == kCr && second == kLf) || (first == kLf && second == kCr);
}

// The value of each hexadecimal digit; kNotHex for every other byte.
constexpr unsigned char kNotHex = 0xFF;
struct HexValues {
  unsigned char value[256] = {};
  constexpr HexValues() {
    for (int c = 0; c < 256; ++c) {
      value[c] = isHexDigit(c) ? static_cast<unsigned char>(hexPairValue('0', c)) : kNotHex;
    }
  }
};
constexpr HexValues kHexValues;

// The rules byte by byte over [r, end), decoded into w; stops once r reaches until (an
// escape may take it past) or where decodeQpBlock stops. stop is kEnd when until was reached.
QpBlockResult decodeQpBytes(unsigned char* r, unsigned char* w, unsigned char* until,
                            unsigned char* end, unsigned char special, bool stopAtCr,
                            QpState& state) {
  const unsigned char* const hex = kHexValues.value;
  // A CR that is special is taken by the line-end rule first; so is every CR when stopAtCr.
  const unsigned char cr = stopAtCr ? kCr : special;
  while (r < until) {
    const unsigned char c = *r;
    if (c != special && c != cr) {
      *w++ = c;
      ++r;
      continue;
    }
    if (c == cr && stopAtCr) {
      if (end - r < 2 || r[1] != kLf) return {r, w, QpBlockStop::kCarriageReturn};
      ++r;  // CR LF: the LF (ordinary or special) is the line end
      continue;
    }
    if (end - r < 3) return {r, w, QpBlockStop::kShortEscape};
    const unsigned high = hex[r[1]];
    const unsigned low = hex[r[2]];
    if ((high | low) < 16) {  // two digits
      const unsigned char value = static_cast<unsigned char>(high << 4 | low);
      *w++ = value;
      r += 3;
      state.escapeSeen = true;
      if (value == kCr && stopAtCr) return {r, w, QpBlockStop::kDecodedCr};
      continue;
    }
    if (high == kNotHex && state.escapeSeen && isLineEnd(r[1])) {
      r += isLineEndPair(r[1], r[2]) ? 3 : 2;  // a soft line break
      continue;
    }
    // Not an escape: the special character stays, and what follows is read as text.
    *w++ = c;
    ++r;
  }
  return {r, w, QpBlockStop::kEnd};
}

#if GLIFON_QP_VECTOR
// For each eight-lane keep mask, the lanes kept, in order (the rest of the entry unused).
struct KeptLanes {
  unsigned char lanes[256][8] = {};
  constexpr KeptLanes() {
    for (int mask = 0; mask < 256; ++mask) {
      int n = 0;
      for (int lane = 0; lane < 8; ++lane) {
        if ((mask >> lane & 1) != 0) lanes[mask][n++] = static_cast<unsigned char>(lane);
      }
    }
  }
};
constexpr KeptLanes kKeptLanes;

bool hasShuffles() {
  static const bool yes = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return yes;
}

// 0xFF in each lane that holds a hexadecimal digit, and the digit's value in value.
__attribute__((target("ssse3,popcnt"))) inline __m128i hexLanes(__m128i v, __m128i* value) {
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  *value = _mm_or_si128(_mm_and_si128(isDigit, digit),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  return _mm_or_si128(isDigit, isLetter);
}
#endif

}  // namespace

QpBlockResult decodeQpBlockPlain(unsigned char* from, unsigned char* end, unsigned char special,
                                 bool stopAtCr, QpState& state) {
  return decodeQpBytes(from, from, end, end, special, stopAtCr, state);
}

#if GLIFON_QP_VECTOR
namespace {

// Sixteen bytes at a time where every special character among them starts a two-digit
// escape, no CR stands among them (when stopAtCr) and none decodes to one: the escapes'
// values are put in their lanes and the lanes of their digits dropped by a shuffle. Any
// other group of sixteen goes byte by byte.
__attribute__((target("ssse3,popcnt"))) QpBlockResult decodeQpGroups(
    unsigned char* from, unsigned char* end, unsigned char special, bool stopAtCr,
    QpState& state) {
  unsigned char* r = from;
  unsigned char* w = from;
  const __m128i specials = _mm_set1_epi8(static_cast<char>(special));
  const __m128i crs = _mm_set1_epi8(stopAtCr ? kCr : static_cast<char>(special));
  const __m128i eight = _mm_set1_epi8(8);
  // Lanes at the start of the group that hold the digits of an escape in the group before:
  // each group is sixteen bytes on, so that no group waits for the one before to be read.
  unsigned skip = 0;
  // Escapes' digits are read up to two bytes past the group.
  while (end - r >= 18) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    const unsigned specialMask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, specials)));
    const unsigned crMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, crs)));
    if ((specialMask | crMask | skip) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v0);  // w + 16 <= r + 16: read already
      w += 16;
      r += 16;
      continue;
    }
    __m128i high;
    __m128i low;
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 1));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2));
    const __m128i digits = _mm_and_si128(hexLanes(v1, &high), hexLanes(v2, &low));
    const __m128i escape = _mm_and_si128(_mm_cmpeq_epi8(v0, specials), digits);
    const unsigned escapeMask = static_cast<unsigned>(_mm_movemask_epi8(escape));
    // The high digit's value is below 16, so the 16-bit shift keeps every lane to itself.
    const __m128i value = _mm_or_si128(_mm_slli_epi16(high, 4), low);
    const unsigned decodedCr =
        stopAtCr ? static_cast<unsigned>(_mm_movemask_epi8(
                       _mm_and_si128(escape, _mm_cmpeq_epi8(value, _mm_set1_epi8(kCr)))))
                 : 0;
    // Without stopAtCr the CR lanes are the special ones.
    if (escapeMask == specialMask && decodedCr == 0 && (crMask & ~specialMask) == 0) {
      const __m128i out = _mm_or_si128(_mm_and_si128(escape, value), _mm_andnot_si128(escape, v0));
      const unsigned keep = ~((escapeMask << 1) | (escapeMask << 2) | ((1u << skip) - 1)) & 0xFFFFu;
      const unsigned keepLow = keep & 0xFFu;
      const unsigned keepHigh = keep >> 8;
      // Eight bytes written at w each time, never past the group's end (w <= r).
      const __m128i lowLanes =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes.lanes[keepLow]));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(out, lowLanes));
      w += _mm_popcnt_u32(keepLow);
      const __m128i highLanes = _mm_add_epi8(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes.lanes[keepHigh])), eight);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_shuffle_epi8(out, highLanes));
      w += _mm_popcnt_u32(keepHigh);
      // An escape in the last two lanes has its digits in the next group.
      skip = (escapeMask & 0x8000u) != 0 ? 2 : (escapeMask & 0x4000u) != 0 ? 1 : 0;
      r += 16;
      if (escapeMask != 0) state.escapeSeen = true;
      continue;
    }
    const QpBlockResult step = decodeQpBytes(r + skip, w, r + 16, end, special, stopAtCr, state);
    if (step.stop != QpBlockStop::kEnd) return step;
    r = step.read;
    w = step.written;
    skip = 0;
  }
  return decodeQpBytes(r + skip, w, end, end, special, stopAtCr, state);
}

}  // namespace
#endif

QpBlockResult decodeQpBlock(unsigned char* from, unsigned char* end, unsigned char special,
                            bool stopAtCr, QpState& state) {
#if GLIFON_QP_VECTOR
  // A group's escapes are found each on its own, which holds only while no escape's digit
  // can be a special character itself; and a special CR is the line-end rule's first. Both
  // go byte by byte.
  if (hasShuffles() && !isHexDigit(special) && !(stopAtCr && special == kCr)) {
    return decodeQpGroups(from, end, special, stopAtCr, state);
  }
#endif
  return decodeQpBlockPlain(from, end, special, stopAtCr, state);
}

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
    // A soft line break: the line-end byte, and the byte after it when the two make one
    // line end (CR LF, or LF CR). A second LF after an LF, or CR after a CR, is the next line
    // end of the text, a blank line that stays.
    const int h = in.readByte();
    if (!isLineEndPair(f, h)) in.unreadByte(h);
    return kQpNoByte;
  }
  in.unreadByte(f);
  return special;
}

}  // namespace glifon
