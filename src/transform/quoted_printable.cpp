#include "transform/quoted_printable.h"

#include <cstdint>

#include "base/ascii.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIFON_QP_VECTOR 1
#include <immintrin.h>

#include "io/cpu_features.h"
#include "io/kept_bytes.h"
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
bool hasShuffles() {
  static const bool yes = cpuFeatures().ssse3 && cpuFeatures().popcnt;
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
    unsigned char* from, unsigned char* end, unsigned char special, bool stopAtCr, QpState& state) {
  unsigned char* r = from;
  unsigned char* w = from;
  const __m128i specials = _mm_set1_epi8(static_cast<char>(special));
  const __m128i crs = _mm_set1_epi8(stopAtCr ? kCr : static_cast<char>(special));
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
    const unsigned decodedCr = stopAtCr ? static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                                              escape, _mm_cmpeq_epi8(value, _mm_set1_epi8(kCr)))))
                                        : 0;
    // Without stopAtCr the CR lanes are the special ones.
    if (escapeMask == specialMask && decodedCr == 0 && (crMask & ~specialMask) == 0) {
      const __m128i out = _mm_or_si128(_mm_and_si128(escape, value), _mm_andnot_si128(escape, v0));
      const unsigned keep = ~((escapeMask << 1) | (escapeMask << 2) | ((1u << skip) - 1)) & 0xFFFFu;
      // Eight bytes written at w each time, never past the group's end (w <= r).
      w = storeKept16(out, keep, w);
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

bool hasWideShuffles() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}

// The hexadecimal digits of thirty-two lanes by one lookup per nibble: the high nibble's
// class and the low nibble's class share a bit only for 0-9 (high 3, low 0-9) and A-F, a-f
// (high 4 or 6, low 1-6). Answers 0xFF in each lane that holds no digit, and each lane's
// value as a digit in nibbles: the low nibble, plus 9 for the letters (below 25 in every
// lane, of no meaning where the lane holds no digit).
__attribute__((target("avx2"))) inline __m256i notHexLanes(__m256i v, __m256i* nibbles) {
  const __m256i nibbleMask = _mm256_set1_epi8(0x0F);
  const __m256i highClass = _mm256_setr_epi8(0, 0, 0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 1, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i lowClass = _mm256_setr_epi8(1, 3, 3, 3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 3, 3,
                                            3, 3, 3, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0);
  const __m256i letterAdd = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibbleMask);
  const __m256i low = _mm256_and_si256(v, nibbleMask);
  *nibbles = _mm256_add_epi8(low, _mm256_shuffle_epi8(letterAdd, high));
  return _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_shuffle_epi8(highClass, high), _mm256_shuffle_epi8(lowClass, low)),
      _mm256_setzero_si256());
}

// Each lane's value as a high digit (the value's high nibble), looked up by the digit's low
// four bits.
__attribute__((target("avx2"))) inline __m256i highDigits(__m256i nibbles) {
  const __m256i shiftedNibbles =
      _mm256_setr_epi8(0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, char(0x80), char(0x90),
                       char(0xA0), char(0xB0), char(0xC0), char(0xD0), char(0xE0), char(0xF0), 0x00,
                       0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, char(0x80), char(0x90), char(0xA0),
                       char(0xB0), char(0xC0), char(0xD0), char(0xE0), char(0xF0));
  return _mm256_shuffle_epi8(shiftedNibbles, nibbles);
}

// How many lanes a mask of taken lanes takes: at most two, from the first on.
constexpr unsigned takenLanes(std::uint32_t taken) { return (taken & 1u) + ((taken >> 1) & 1u); }

// Where decodeQpWide stands between groups: the next byte to read and to write, the lanes at
// r that an item of the group before took (always from the first lane on), and every lane
// while no escape has been seen (no soft break there).
struct WideCursor {
  unsigned char* r;
  unsigned char* w;
  std::uint32_t taken;
  std::uint32_t softBlocked;
};

// One group of thirty-two at r, with every item decodeQpWide knows: escapes, soft breaks of
// every line-end form, and with stopAtCr CRs right before an LF dropped. Its lanes are read
// at r, r + 1 and r + 2, so that it needs no group before or after; false, with nothing
// done, for a group with anything else in it.
__attribute__((target("avx2,popcnt"))) inline bool decodeGroupWithLineEnds(WideCursor& at,
                                                                           __m256i specials,
                                                                           bool stopAtCr) {
  unsigned char* const r = at.r;
  const __m256i crs = _mm256_set1_epi8(static_cast<char>(kCr));
  const __m256i lfs = _mm256_set1_epi8(static_cast<char>(kLf));
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 1));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 2));
  const __m256i isSpecial = _mm256_cmpeq_epi8(v0, specials);
  const unsigned specialMask = static_cast<unsigned>(_mm256_movemask_epi8(isSpecial));
  const unsigned crMask =
      stopAtCr ? static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, crs))) : 0;
  __m256i high;
  __m256i low;
  const __m256i notDigits = _mm256_or_si256(notHexLanes(v1, &high), notHexLanes(v2, &low));
  const __m256i escape = _mm256_andnot_si256(notDigits, isSpecial);
  const unsigned escapeMask = static_cast<unsigned>(_mm256_movemask_epi8(escape));
  // Used only in the escapes' lanes, where the low digit's value is below 16.
  const __m256i value = _mm256_or_si256(highDigits(high), low);
  const __m256i cr1 = _mm256_cmpeq_epi8(v1, crs);
  const __m256i lf1 = _mm256_cmpeq_epi8(v1, lfs);
  const __m256i cr2 = _mm256_cmpeq_epi8(v2, crs);
  const __m256i lf2 = _mm256_cmpeq_epi8(v2, lfs);
  const unsigned softMask = static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_and_si256(isSpecial, _mm256_or_si256(cr1, lf1))));
  // A soft break whose line end is a CR LF or LF CR pair takes three lanes.
  const unsigned pairMask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
      isSpecial, _mm256_or_si256(_mm256_and_si256(cr1, lf2), _mm256_and_si256(lf1, cr2)))));
  const unsigned decodedCr = stopAtCr ? static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
                                            escape, _mm256_cmpeq_epi8(value, crs))))
                                      : 0;
  const std::uint64_t takenByItems =
      (std::uint64_t{escapeMask} << 1) | (std::uint64_t{escapeMask} << 2) |
      (std::uint64_t{softMask} << 1) | (std::uint64_t{pairMask} << 2);
  const unsigned takenHere = static_cast<unsigned>(takenByItems) | at.taken;
  // CRs that no item takes: one before an LF is dropped, any other one stops the block.
  const unsigned looseCr = crMask & ~takenHere;
  const unsigned crBeforeLf = static_cast<unsigned>(_mm256_movemask_epi8(lf1));
  if (((specialMask & ~(escapeMask | softMask)) | decodedCr | (softMask & at.softBlocked) |
       (looseCr & ~crBeforeLf)) != 0) {
    return false;
  }
  const __m256i out = _mm256_blendv_epi8(v0, value, escape);
  // Eight bytes written at w each time, never past the group's end (w <= r).
  at.w = storeKept32(out, ~(takenHere | softMask | looseCr), at.w);
  at.taken = static_cast<std::uint32_t>(takenByItems >> 32);
  at.r = r + 32;
  if (escapeMask != 0) at.softBlocked = 0;
  return true;
}

// What decodeQpWide's main loop needs of thirty-two bytes: the bytes, the value of each lane
// as a hexadecimal digit (of no meaning where the lane is no digit), and bit masks of the
// lanes that hold the special character, a digit, a CR and an LF.
struct WideLanes {
  __m256i bytes;
  __m256i nibbles;
  // Kept in 64 bits: they are put together with the next lanes' in 64-bit masks.
  std::uint64_t special;
  std::uint64_t hex;
  std::uint64_t cr;
  std::uint64_t lf;
};

__attribute__((target("avx2"))) inline WideLanes wideLanes(const unsigned char* p,
                                                           __m256i specials) {
  WideLanes lanes;
  lanes.bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i notHex = notHexLanes(lanes.bytes, &lanes.nibbles);
  lanes.special =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes.bytes, specials)));
  lanes.hex = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(notHex)) & 0xFFFFFFFFu;
  lanes.cr = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes.bytes, _mm256_set1_epi8(kCr))));
  lanes.lf = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes.bytes, _mm256_set1_epi8(kLf))));
  return lanes;
}

// The escapes' values in the lanes of the special characters before them: each lane's next
// two lanes read as two digits, the last two from the lanes after.
__attribute__((target("avx2"))) inline __m256i escapeValues(__m256i nibbles, __m256i after) {
  const __m256i across = _mm256_permute2x128_si256(nibbles, after, 0x21);
  // Where both lanes hold digits the low one is below 16; elsewhere the value is never used.
  return _mm256_or_si256(highDigits(_mm256_alignr_epi8(across, nibbles, 1)),
                         _mm256_alignr_epi8(across, nibbles, 2));
}

// Sixty-four bytes at a time, for a special character that is neither a hexadecimal digit
// nor a line-end byte, so that no special character can stand in the lanes that an escape or
// a soft break before it takes. Each special character in the group starts an escape (its
// value goes into its lane, the two digits' lanes are dropped) or, once an escape has been
// seen, a soft line break (its lane and the line end's lanes are dropped). An item at the end
// of a group takes up to two lanes of the next one, which that group then drops. Each
// thirty-two bytes are looked at once: a group is decoded with the next one's first half at
// hand, which is then the next group's own. A group without special characters and CRs goes
// over as it is; one with a CR among its lanes or the next two goes thirty-two at a time
// through decodeGroupWithLineEnds, which knows the line-end rule's CRs and CR soft breaks.
// A group with anything else in it (a special character that starts neither, a CR that the
// line-end rule must see, a decoded CR when stopAtCr, a soft break before the first escape)
// goes byte by byte, from its first lane that no item of the group before took.
template <bool stopAtCr>
__attribute__((target("avx2,popcnt"))) QpBlockResult decodeQpWide(unsigned char* from,
                                                                  unsigned char* end,
                                                                  unsigned char special,
                                                                  QpState& state) {
  const __m256i specials = _mm256_set1_epi8(static_cast<char>(special));
  const __m256i crs = _mm256_set1_epi8(static_cast<char>(kCr));
  // CRs matter to the line-end rule, and to soft breaks whatever the rule.
  const std::uint32_t crsSeen = stopAtCr ? ~0u : 0u;
  WideCursor at{from, from, 0, state.escapeSeen ? 0u : ~0u};
  // Byte by byte from the first lane not taken, until the group's end or the block's stop.
  auto bytes = [&](unsigned char* until, QpBlockResult* stopped) {
    state.escapeSeen = at.softBlocked == 0;
    const QpBlockResult step =
        decodeQpBytes(at.r + takenLanes(at.taken), at.w, until, end, special, stopAtCr, state);
    *stopped = step;
    if (step.stop != QpBlockStop::kEnd) return false;
    at = {step.read, step.written, 0, state.escapeSeen ? 0u : ~0u};
    return true;
  };
  QpBlockResult stopped;
  // A group of sixty-four is decoded with the next thirty-two read.
  while (end - at.r >= 96) {
    const __m256i plain = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.r));
    const std::uint32_t specialMask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(plain, specials)));
    const std::uint32_t crMask =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(plain, crs)));
    if ((specialMask | (crMask & crsSeen) | at.taken) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at.w), plain);  // w <= r: read already
      at.w += 32;
      at.r += 32;
      continue;
    }
    // A CR near: the text has CR line ends, likely for a while, so its groups go one by one
    // as they are, none looked at twice.
    const std::uint32_t crNext = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at.r + 32)), crs)));
    if ((crMask | crNext) != 0 || at.r[64] == kCr || at.r[65] == kCr) {
      if (!decodeGroupWithLineEnds(at, specials, stopAtCr) && !bytes(at.r + 32, &stopped)) {
        return stopped;
      }
      continue;
    }
    WideLanes first = wideLanes(at.r, specials);
    for (;;) {
      const WideLanes second = wideLanes(at.r + 32, specials);
      const WideLanes after = wideLanes(at.r + 64, specials);
      if ((first.cr | second.cr | (after.cr & 3u)) != 0) {
        // Two groups of thirty-two, each byte by byte if need be.
        for (int half = 0; half < 2; ++half) {
          if (!decodeGroupWithLineEnds(at, specials, stopAtCr) && !bytes(at.r + 32, &stopped)) {
            return stopped;
          }
        }
        break;
      }
      const std::uint64_t specials64 = first.special | second.special << 32;
      const std::uint64_t hex = first.hex | second.hex << 32;
      const std::uint64_t lf = first.lf | second.lf << 32;
      // Each lane's next two lanes, the last from the next group.
      const std::uint64_t hex1 = (hex >> 1) | after.hex << 63;
      const std::uint64_t hex2 = (hex >> 2) | after.hex << 62;
      const std::uint64_t lf1 = (lf >> 1) | after.lf << 63;
      const std::uint64_t escapeMask = specials64 & hex1 & hex2;
      const std::uint64_t softMask = specials64 & lf1;
      const __m256i value0 = escapeValues(first.nibbles, second.nibbles);
      const __m256i value1 = escapeValues(second.nibbles, after.nibbles);
      const __m256i out0 =
          _mm256_blendv_epi8(first.bytes, value0, _mm256_cmpeq_epi8(first.bytes, specials));
      const __m256i out1 =
          _mm256_blendv_epi8(second.bytes, value1, _mm256_cmpeq_epi8(second.bytes, specials));
      // No byte of the group is a CR, and a soft break's value is 0xA0 or more (its high
      // digit is the LF's), so a CR among them is a decoded one.
      const bool decodedCr =
          stopAtCr && _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(out0, crs),
                                                           _mm256_cmpeq_epi8(out1, crs))) != 0;
      // One test for all of them: a soft break is a branch that no predictor could follow.
      if (((specials64 & ~(escapeMask | softMask)) |
           (softMask & (at.softBlocked | std::uint64_t{at.softBlocked} << 32))) != 0 ||
          decodedCr) {
        if (!bytes(at.r + 64, &stopped)) return stopped;
        break;
      }
      // Every special character starts an item, which takes the lane after it; an escape
      // takes one more. A soft break's special character is dropped too.
      const std::uint64_t drop = (specials64 << 1) | (escapeMask << 2) | softMask | at.taken;
      // Eight bytes written at w each time, never past the group's end (w <= r).
      at.w = storeKept32(out0, ~static_cast<std::uint32_t>(drop), at.w);
      at.w = storeKept32(out1, ~static_cast<std::uint32_t>(drop >> 32), at.w);
      at.taken = static_cast<std::uint32_t>((specials64 >> 63) | (escapeMask >> 62));
      at.r += 64;
      if (escapeMask != 0) at.softBlocked = 0;
      first = after;
      if ((first.special | (first.cr & crsSeen) | at.taken) == 0 || end - at.r < 96) break;
    }
  }
  while (end - at.r >= 34) {
    if (!decodeGroupWithLineEnds(at, specials, stopAtCr) && !bytes(at.r + 32, &stopped)) {
      return stopped;
    }
  }
  state.escapeSeen = at.softBlocked == 0;
  return decodeQpBytes(at.r + takenLanes(at.taken), at.w, end, end, special, stopAtCr, state);
}

}  // namespace
#endif

QpBlockResult decodeQpBlock(unsigned char* from, unsigned char* end, unsigned char special,
                            bool stopAtCr, QpState& state) {
#if GLIFON_QP_VECTOR
  // A group's escapes are found each on its own, which holds only while no escape's digit
  // can be a special character itself; and a special CR is the line-end rule's first. Both
  // go byte by byte.
  if (hasWideShuffles() && !isHexDigit(special) && special != kCr && special != kLf) {
    return stopAtCr ? decodeQpWide<true>(from, end, special, state)
                    : decodeQpWide<false>(from, end, special, state);
  }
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
