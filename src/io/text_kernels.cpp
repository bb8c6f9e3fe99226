#include "io/text_kernels.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/ascii.h"

// The vector versions need the compiler's per-function target attribute and its processor
// test; elsewhere only the plain versions exist.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "io/cpu_features.h"
#define GLIFON_X86_KERNELS 1

#include "io/kept_bytes.h"
#else
#define GLIFON_X86_KERNELS 0
#endif

namespace glifon {

unsigned char* findByte(unsigned char* from, unsigned char* end, unsigned char c) {
  if (from >= end) return end;
  void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return at != nullptr ? static_cast<unsigned char*>(at) : end;
}

namespace {

unsigned char* findCr(unsigned char* from, unsigned char* end) { return findByte(from, end, kCr); }

#if GLIFON_X86_KERNELS
// The rule byte by byte over the bytes from *at up to limit, and on past limit to the end of
// a run of CRs that stands across it: the byte after a run, looked for up to end, decides
// it. An LF there is the run's one line end (the CRs are dropped and the LF is kept as it
// comes); any other byte gets one LF for each CR of the run. A run that reaches end is
// dropped and left open in *openCrs. Every byte kept goes out through keep. The output never
// passes the input, so the text may be rewritten in place.
template <class Byte, class Keep>
unsigned char* compactBytes(Byte** at, const unsigned char* limit, const unsigned char* end,
                            unsigned char* w, std::uint64_t* openCrs, Keep keep) {
  Byte* r = *at;
  while (r < limit) {
    if (*r != kCr) {
      *w++ = keep(*r++);
      continue;
    }
    Byte* const run = r;
    while (r < end && *r == kCr) ++r;
    if (r == end) {
      *openCrs = static_cast<std::uint64_t>(r - run);
      break;
    }
    if (*r != kLf) {
      for (Byte* c = run; c < r; ++c) *w++ = kLf;
    }
  }
  *at = r;
  return w;
}

unsigned char keepAsItIs(unsigned char c) { return c; }
#endif

// The fingerprint's layout: 64-byte stripes into eight 64-bit lanes, each word mixed with a
// key of its own position within a 1 KiB round (so that moving words around changes the
// result) by a 32 x 32 -> 64-bit product, and also added as it is to the neighbouring lane;
// after each round the lanes are scrambled. The tail and the lanes end in a 64-bit hash
// with a final avalanche. Vector and plain versions compute the same value.
constexpr int kStripeWords = 8;
constexpr int kRoundStripes = 16;
constexpr std::size_t kStripeBytes = kStripeWords * 8;

struct FingerprintKeys {
  std::uint64_t stripe[kRoundStripes][kStripeWords];
  std::uint64_t scramble[kStripeWords];
};

constexpr std::uint64_t splitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

constexpr FingerprintKeys makeFingerprintKeys() {
  FingerprintKeys keys{};
  std::uint64_t state = 0x676C69666F6E2121u;
  for (auto& stripe : keys.stripe) {
    for (auto& key : stripe) key = splitMix(state);
  }
  for (auto& key : keys.scramble) key = splitMix(state);
  return keys;
}

constexpr FingerprintKeys kFingerprintKeys = makeFingerprintKeys();
constexpr std::uint64_t kScrambleFactor = 0x9E3779B1u;
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9u;

inline std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::uint64_t rotateLeft(std::uint64_t x, int bits) {
  return (x << bits) | (x >> (64 - bits));
}

void accumulateStripesPlain(std::uint64_t (&acc)[kStripeWords], const unsigned char* p,
                            std::size_t stripes) {
  for (std::size_t s = 0; s < stripes; ++s, p += kStripeBytes) {
    const std::uint64_t* const key = kFingerprintKeys.stripe[s % kRoundStripes];
    for (int l = 0; l < kStripeWords; ++l) {
      const std::uint64_t data = load64(p + 8 * l);
      const std::uint64_t mixed = data ^ key[l];
      acc[l ^ 1] += data;
      acc[l] += (mixed & 0xFFFFFFFFu) * (mixed >> 32);
    }
    if (s % kRoundStripes == kRoundStripes - 1) {
      for (int l = 0; l < kStripeWords; ++l) {
        acc[l] = (acc[l] ^ (acc[l] >> 47) ^ kFingerprintKeys.scramble[l]) * kScrambleFactor;
      }
    }
  }
}

std::uint64_t finishFingerprint(const std::uint64_t (&acc)[kStripeWords], const unsigned char* p,
                                const unsigned char* end, std::size_t count) {
  std::uint64_t h = static_cast<std::uint64_t>(count) * kPrime1;
  for (std::uint64_t lane : acc) h = rotateLeft(h ^ (lane * kPrime2), 31) * kPrime1;
  for (; end - p >= 8; p += 8) h = rotateLeft(h ^ (load64(p) * kPrime2), 27) * kPrime1;
  for (; p < end; ++p) h = rotateLeft(h ^ (*p * kPrime3), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

#if GLIFON_X86_KERNELS

// Sixteen bytes at a time: a piece without CR is moved as it is. In a piece whose every CR
// is followed by a byte other than CR (loaded one byte further on), the CRs before an LF are
// marked, the others turned into LFs, and each half of the sixteen packed by a shuffle from
// the table of kept positions. A piece with a run of CRs in it is left to compactBytes.
__attribute__((target("ssse3,popcnt"))) unsigned char* compactLineEndsVector(
    unsigned char* from, unsigned char* end, std::uint64_t* openCrs) {
  unsigned char* r = findCr(from, end);
  unsigned char* w = r;
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  const __m128i crToLf = _mm_set1_epi8(static_cast<char>(kCr ^ kLf));
  while (end - r >= 17) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
    const __m128i isCr = _mm_cmpeq_epi8(v, cr);
    if (_mm_movemask_epi8(isCr) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
      w += 16;
      r += 16;
      continue;
    }
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 1));
    if (_mm_movemask_epi8(_mm_and_si128(isCr, _mm_cmpeq_epi8(next, cr))) != 0) {
      w = compactBytes(&r, r + 16, end, w, openCrs, keepAsItIs);
      continue;
    }
    const __m128i beforeLf = _mm_cmpeq_epi8(next, lf);
    const unsigned drop = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(isCr, beforeLf)));
    v = _mm_xor_si128(v, _mm_and_si128(_mm_andnot_si128(beforeLf, isCr), crToLf));
    // w never passes r, so these stores reach no byte that has not been loaded yet.
    w = storeKept16(v, ~drop & 0xFFFFu, w);
    r += 16;
  }
  return compactBytes(&r, end, end, w, openCrs, keepAsItIs);
}

// The lanes of b where mask has its top bit set, of a elsewhere: one vpblendvb. (GCC would
// put a compare of mask with zero before each blend whose mask it cannot see the making of.)
__attribute__((target("avx2"))) inline __m256i blendBytes(__m256i a, __m256i b, __m256i mask) {
#if defined(__GNUC__) && !defined(__clang__)
  __m256i r;
  __asm__("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
  return r;
#else
  return _mm256_blendv_epi8(a, b, mask);
#endif
}

// 64 zero bytes, then 32 bytes 0xFF: the 32 bytes from mask + 64 - k select the lanes k and up
// (none for k from 32 to 64, where tzcnt puts a CR that is not there).
struct LaneWindow {
  unsigned char mask[96] = {};
  constexpr LaneWindow() {
    for (int i = 64; i < 96; ++i) mask[i] = 0xFF;
  }
};
constexpr LaneWindow kLaneWindow;

// Where the CRs of the 32 bytes from p are (crs), and those of them before any other byte
// than an LF (lone).
struct CrLanes {
  std::uint64_t crs;
  std::uint64_t lone;
};

__attribute__((target("avx2"))) inline CrLanes findCrLanes(const unsigned char* p) {
  const __m256i isCr = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                                         _mm256_set1_epi8(static_cast<char>(kCr)));
  const __m256i nextLf =
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)),
                        _mm256_set1_epi8(static_cast<char>(kLf)));
  return {static_cast<unsigned>(_mm256_movemask_epi8(isCr)),
          static_cast<unsigned>(_mm256_movemask_epi8(_mm256_andnot_si256(nextLf, isCr)))};
}

// The same over thirty-two bytes with 256-bit registers. A piece with at most two CRs, each
// before an LF (most pieces of a text with CR LF line ends, and every piece without a CR), is
// put together from itself and itself moved down by one and by two lanes, one blend each;
// any other piece has its 128-bit halves packed by a shuffle each, and the four 8-byte
// quarters stored one after the other. Where the CRs of a piece are is found while the piece
// before it is put together, so that the branch between the two ways is decided early: one
// decided late, when it goes the other way, throws away more work than the blends cost. The
// line-end rule is decided on the bytes as read; each piece goes through convert (the bytes
// as they are, or the output table) first, and compactBytes gets perByte for the same. A
// table given here keeps CR and LF, so the bytes the rule keeps or makes are the table's own.
template <class Byte, class Convert, class PerByte>
__attribute__((target("avx2,popcnt,bmi"))) unsigned char* compactWide(
    Byte* r, const unsigned char* end, unsigned char* w, std::uint64_t* openCrs, Convert convert,
    PerByte perByte) {
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(kCr));
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(kLf));
  const __m256i crToLf = _mm256_set1_epi8(static_cast<char>(kCr ^ kLf));
  const unsigned char* const window = kLaneWindow.mask + 64;
  // A piece, the byte after it and the next piece with the byte after that.
  constexpr std::ptrdiff_t kReach = 65;
  if (end - r < kReach) return compactBytes(&r, end, end, w, openCrs, perByte);
  const unsigned char* const last = end - kReach;
  CrLanes here = findCrLanes(r);
  while (r <= last) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
    // Converted at once: the table's work does not wait for the CRs to be found.
    const __m256i v = convert(raw);
    const CrLanes after = findCrLanes(r + 32);
    // The lanes from the first CR on come from the piece moved down by one lane, those from
    // the second CR on (one lane earlier) from it moved down by two; the lanes that this
    // leaves at the top are past the text kept.
    std::uint64_t left = here.crs;
    const __m256i upper = _mm256_permute2x128_si256(v, v, 0x81);
    const __m256i afterFirst =
        blendBytes(v, _mm256_alignr_epi8(upper, v, 1),
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window - _tzcnt_u64(left))));
    left = _blsr_u64(left);
    const __m256i lines = blendBytes(
        afterFirst, _mm256_alignr_epi8(upper, v, 2),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + 1 - _tzcnt_u64(left))));
    left = _blsr_u64(left);
    if ((left | here.lone) == 0) {
      // In place, w never passes r: the store reaches no byte that has not been loaded yet.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), lines);
      w += 32 - _mm_popcnt_u64(here.crs);
      r += 32;
      here = after;
      continue;
    }
    if (here.lone == 0) {
      w = storeKept32(v, ~static_cast<std::uint32_t>(here.crs), w);
      r += 32;
      here = after;
      continue;
    }
    const __m256i isCr = _mm256_cmpeq_epi8(raw, cr);
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 1));
    const __m256i crRun = _mm256_and_si256(isCr, _mm256_cmpeq_epi8(next, cr));
    if (!_mm256_testz_si256(crRun, crRun)) {
      Byte* const pieceEnd = r + 32;
      w = compactBytes(&r, pieceEnd, end, w, openCrs, perByte);
      // A run of CRs across the end of the piece ends further on.
      if (r == pieceEnd) {
        here = after;
      } else if (r <= last) {
        here = findCrLanes(r);
      }
      continue;
    }
    const __m256i beforeLf = _mm256_cmpeq_epi8(next, lf);
    const unsigned drop =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(isCr, beforeLf)));
    // In place, w never passes r, so these stores reach no byte that has not been loaded yet.
    w = storeKept32(
        _mm256_xor_si256(v, _mm256_and_si256(_mm256_andnot_si256(beforeLf, isCr), crToLf)), ~drop,
        w);
    r += 32;
    here = after;
  }
  return compactBytes(&r, end, end, w, openCrs, perByte);
}

struct KeepPiece {
  __attribute__((target("avx2"))) __m256i operator()(__m256i v) const { return v; }
};

// The line-end rule in place.
__attribute__((target("avx2,popcnt,bmi"))) unsigned char* compactLineEndsWide(
    unsigned char* from, unsigned char* end, std::uint64_t* openCrs) {
  unsigned char* r = findCr(from, end);
  return compactWide(r, end, r, openCrs, KeepPiece(), keepAsItIs);
}

// The upper half through eight 16-entry shuffles, one per high nibble 8..F, indexed by the
// low nibble; a tree of blends then picks by bits 4, 5 and 6 of the byte (each moved up to
// the top bit, which is what a blend looks at, by adding the byte to itself: an addition runs
// on more of the processor's vector units than a shift or a shuffle), and last by bit 7 between the
// result and the byte itself, so bytes below 0x80 pass as they are.
struct UpperHalfShuffles {
  __m256i table[8];
};

// The 128 entries from half on, as eight shuffle tables.
__attribute__((target("avx2"))) inline UpperHalfShuffles loadHalf(const unsigned char* half) {
  UpperHalfShuffles shuffles;
  for (int g = 0; g < 8; ++g) {
    shuffles.table[g] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(half + 16 * g)));
  }
  return shuffles;
}

__attribute__((target("avx2"))) inline UpperHalfShuffles loadUpperHalf(const unsigned char* map) {
  return loadHalf(map + 0x80);
}

// The tree of blends over eight looked-up registers, by bits 4, 5 and 6 of v; written out
// (not as a loop over an array) so that every value stays in a register.
__attribute__((target("avx2"))) inline __m256i blendByBits4To6(__m256i v, __m256i p0, __m256i p1,
                                                               __m256i p2, __m256i p3, __m256i p4,
                                                               __m256i p5, __m256i p6, __m256i p7) {
  const __m256i bit6 = _mm256_add_epi8(v, v);
  const __m256i bit5 = _mm256_add_epi8(bit6, bit6);
  const __m256i bit4 = _mm256_add_epi8(bit5, bit5);
  const __m256i q0 = blendBytes(p0, p1, bit4);
  const __m256i q1 = blendBytes(p2, p3, bit4);
  const __m256i q2 = blendBytes(p4, p5, bit4);
  const __m256i q3 = blendBytes(p6, p7, bit4);
  return blendBytes(blendBytes(q0, q1, bit5), blendBytes(q2, q3, bit5), bit6);
}

// The upper half of v through the shuffles, and the lanes below 0x80 from low.
__attribute__((target("avx2"))) inline __m256i translate32Onto(const UpperHalfShuffles& shuffles,
                                                               __m256i v, __m256i low) {
  const __m256i index = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
  const __m256i* const t = shuffles.table;
  const __m256i upper =
      blendByBits4To6(v, _mm256_shuffle_epi8(t[0], index), _mm256_shuffle_epi8(t[1], index),
                      _mm256_shuffle_epi8(t[2], index), _mm256_shuffle_epi8(t[3], index),
                      _mm256_shuffle_epi8(t[4], index), _mm256_shuffle_epi8(t[5], index),
                      _mm256_shuffle_epi8(t[6], index), _mm256_shuffle_epi8(t[7], index));
  return blendBytes(low, upper, v);
}

__attribute__((target("avx2"))) inline __m256i translate32(const UpperHalfShuffles& shuffles,
                                                           __m256i v) {
  return translate32Onto(shuffles, v, v);
}

__attribute__((target("avx2"))) void translateUpperHalfVector(const unsigned char* map,
                                                              const unsigned char* from,
                                                              std::size_t count,
                                                              unsigned char* to) {
  const UpperHalfShuffles shuffles = loadUpperHalf(map);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), translate32(shuffles, v));
  }
  for (; i < count; ++i) to[i] = map[from[i]];
}

// A table that changes only a few stretches of bytes below 0x80: the upper half as above,
// with each stretch put in its lanes of the byte itself (found in the input, so that a byte
// the upper half maps to is never changed twice) for the last blend to keep below 0x80: a
// single byte by its value, a longer stretch by its distance.
struct LowChanges {
  __m256i first[kMaxLowRuns];
  __m256i span[kMaxLowRuns];   // last - first
  __m256i value[kMaxLowRuns];  // a single byte's new value, or a stretch's shift
  bool single[kMaxLowRuns];
  int count;
};

__attribute__((target("avx2"))) inline LowChanges loadLowChanges(const ByteTable& table) {
  LowChanges changes;
  changes.count = table.lowRunCount;
  for (int k = 0; k < changes.count; ++k) {
    const LowRun& run = table.lowRuns[k];
    changes.single[k] = run.first == run.last;
    changes.first[k] = _mm256_set1_epi8(static_cast<char>(run.first));
    changes.span[k] = _mm256_set1_epi8(static_cast<char>(run.last - run.first));
    changes.value[k] =
        _mm256_set1_epi8(static_cast<char>(changes.single[k] ? table.map[run.first] : run.shift));
  }
  return changes;
}

// onto with the stretches of the first count changes put in where v has them: the bytes of
// the upper half are never in a stretch, so onto may be v itself (the stretches then run
// beside the upper half's lookups, for the last blend to keep below 0x80) or v translated.
__attribute__((target("avx2"))) inline __m256i putLowChanges(const LowChanges& changes, int count,
                                                             __m256i v, __m256i onto) {
  __m256i low = onto;
  for (int k = 0; k < count; ++k) {
    if (changes.single[k]) {
      low = _mm256_blendv_epi8(low, changes.value[k], _mm256_cmpeq_epi8(v, changes.first[k]));
      continue;
    }
    const __m256i offset = _mm256_sub_epi8(v, changes.first[k]);
    const __m256i inside = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, changes.span[k]), offset);
    low = _mm256_blendv_epi8(low, _mm256_add_epi8(v, changes.value[k]), inside);
  }
  return low;
}

// The loop for kCount stretches: with the count fixed, the stretches' registers stay
// registers and the steps over them are unrolled.
template <int kCount>
__attribute__((target("avx2"))) void translateLowChangesLoop(const ByteTable& table,
                                                             const unsigned char* from,
                                                             std::size_t count, unsigned char* to) {
  const UpperHalfShuffles shuffles = loadUpperHalf(table.map);
  const LowChanges changes = loadLowChanges(table);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                        translate32Onto(shuffles, v, putLowChanges(changes, kCount, v, v)));
  }
  for (; i < count; ++i) to[i] = table.map[from[i]];
}

template <int... kCounts>
__attribute__((target("avx2"))) void translateLowChangesBy(const ByteTable& table,
                                                           const unsigned char* from,
                                                           std::size_t count, unsigned char* to,
                                                           std::integer_sequence<int, kCounts...>) {
  using Loop = void (*)(const ByteTable&, const unsigned char*, std::size_t, unsigned char*);
  static constexpr Loop kLoops[] = {translateLowChangesLoop<kCounts>...};
  kLoops[table.lowRunCount](table, from, count, to);
}

__attribute__((target("avx2"))) void translateFewLowChangesVector(const ByteTable& table,
                                                                  const unsigned char* from,
                                                                  std::size_t count,
                                                                  unsigned char* to) {
  translateLowChangesBy(table, from, count, to, std::make_integer_sequence<int, kMaxLowRuns + 1>());
}

// Any table: sixteen shuffles, one per high nibble. A shuffle gives zero for a lane whose
// index has bit 7 set, so the table for high nibble g (below 8) looked up by the byte itself
// and the one for g + 8 looked up by the byte with bit 7 flipped have no lane in common: an
// or of the two is the entry for either half, and the tree of blends by bits 4, 5 and 6
// picks among the eight such pairs.
struct FullTableShuffles {
  UpperHalfShuffles low;
  UpperHalfShuffles high;
};

__attribute__((target("avx2"))) inline __m256i lookUpPair(const FullTableShuffles& shuffles, int g,
                                                          __m256i v, __m256i flipped) {
  return _mm256_or_si256(_mm256_shuffle_epi8(shuffles.low.table[g], v),
                         _mm256_shuffle_epi8(shuffles.high.table[g], flipped));
}

__attribute__((target("avx2"))) inline __m256i translateAny32(const FullTableShuffles& shuffles,
                                                              __m256i v) {
  const __m256i flipped = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
  const __m256i bit6 = _mm256_add_epi8(v, v);
  const __m256i bit5 = _mm256_add_epi8(bit6, bit6);
  const __m256i bit4 = _mm256_add_epi8(bit5, bit5);
  const __m256i q0 =
      blendBytes(lookUpPair(shuffles, 0, v, flipped), lookUpPair(shuffles, 1, v, flipped), bit4);
  const __m256i q1 =
      blendBytes(lookUpPair(shuffles, 2, v, flipped), lookUpPair(shuffles, 3, v, flipped), bit4);
  const __m256i r0 = blendBytes(q0, q1, bit5);
  const __m256i q2 =
      blendBytes(lookUpPair(shuffles, 4, v, flipped), lookUpPair(shuffles, 5, v, flipped), bit4);
  const __m256i q3 =
      blendBytes(lookUpPair(shuffles, 6, v, flipped), lookUpPair(shuffles, 7, v, flipped), bit4);
  return blendBytes(r0, blendBytes(q2, q3, bit5), bit6);
}

__attribute__((target("avx2"))) void translateFullTableVector(const unsigned char* map,
                                                              const unsigned char* from,
                                                              std::size_t count,
                                                              unsigned char* to) {
  FullTableShuffles shuffles;
  shuffles.low = loadHalf(map);
  shuffles.high = loadHalf(map + 0x80);
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), translateAny32(shuffles, v));
  }
  for (; i < count; ++i) to[i] = map[from[i]];
}

struct TranslatePiece {
  const UpperHalfShuffles& shuffles;
  __attribute__((target("avx2"))) __m256i operator()(__m256i v) const {
    return translate32(shuffles, v);
  }
};

struct TranslatePieceWithLowChanges {
  const UpperHalfShuffles& shuffles;
  const LowChanges& changes;
  __attribute__((target("avx2"))) __m256i operator()(__m256i v) const {
    // Beside the line-end rule's work the stretches went faster after the upper half.
    return putLowChanges(changes, changes.count, v, translate32(shuffles, v));
  }
};

// The same with a table that changes a few bytes below 0x80, none of them CR or LF.
__attribute__((target("avx2,popcnt,bmi"))) unsigned char* compactAndTranslateFewLowChangesWide(
    const ByteTable& table, const unsigned char* from, const unsigned char* end, unsigned char* w,
    std::uint64_t* openCrs) {
  const UpperHalfShuffles shuffles = loadUpperHalf(table.map);
  const LowChanges changes = loadLowChanges(table);
  const unsigned char* const map = table.map;
  const auto throughMap = [map](unsigned char c) { return map[c]; };
  return compactWide(from, end, w, openCrs, TranslatePieceWithLowChanges{shuffles, changes},
                     throughMap);
}

// The line-end rule and the table in one go, from the input block into the output.
__attribute__((target("avx2,popcnt,bmi"))) unsigned char* compactAndTranslateWide(
    const unsigned char* map, const unsigned char* from, const unsigned char* end, unsigned char* w,
    std::uint64_t* openCrs) {
  const UpperHalfShuffles shuffles = loadUpperHalf(map);
  const auto throughMap = [map](unsigned char c) { return map[c]; };
  return compactWide(from, end, w, openCrs, TranslatePiece{shuffles}, throughMap);
}

// The stripes with 256-bit lanes: four 64-bit lanes a register, two registers.
__attribute__((target("avx2"))) void accumulateStripesVector(std::uint64_t (&acc)[kStripeWords],
                                                             const unsigned char* p,
                                                             std::size_t stripes) {
  __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc));
  __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + 4));
  const __m256i factor = _mm256_set1_epi64x(static_cast<long long>(kScrambleFactor));
  for (std::size_t s = 0; s < stripes; ++s, p += kStripeBytes) {
    const std::uint64_t* const key = kFingerprintKeys.stripe[s % kRoundStripes];
    const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i m0 =
        _mm256_xor_si256(d0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key)));
    const __m256i m1 =
        _mm256_xor_si256(d1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + 4)));
    // Lane l gets the word of lane l ^ 1 added: swap the words of each pair.
    a0 = _mm256_add_epi64(a0, _mm256_shuffle_epi32(d0, _MM_SHUFFLE(1, 0, 3, 2)));
    a1 = _mm256_add_epi64(a1, _mm256_shuffle_epi32(d1, _MM_SHUFFLE(1, 0, 3, 2)));
    a0 = _mm256_add_epi64(a0, _mm256_mul_epu32(m0, _mm256_srli_epi64(m0, 32)));
    a1 = _mm256_add_epi64(a1, _mm256_mul_epu32(m1, _mm256_srli_epi64(m1, 32)));
    if (s % kRoundStripes == kRoundStripes - 1) {
      const __m256i k0 =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFingerprintKeys.scramble));
      const __m256i k1 =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFingerprintKeys.scramble + 4));
      a0 = _mm256_xor_si256(_mm256_xor_si256(a0, _mm256_srli_epi64(a0, 47)), k0);
      a1 = _mm256_xor_si256(_mm256_xor_si256(a1, _mm256_srli_epi64(a1, 47)), k1);
      // A 64 x 32-bit product from two 32 x 32 ones (the factor has no high half).
      a0 = _mm256_add_epi64(
          _mm256_mul_epu32(a0, factor),
          _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a0, 32), factor), 32));
      a1 = _mm256_add_epi64(
          _mm256_mul_epu32(a1, factor),
          _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a1, 32), factor), 32));
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc), a0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + 4), a1);
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2;
  return yes;
}

bool havePackingShuffle() {
  static const bool yes = cpuFeatures().ssse3 && cpuFeatures().popcnt;
  return yes;
}

// The 32-byte line-end step: AVX2, the packing shuffle's popcnt, and tzcnt and blsr.
bool haveWideLineEnds() {
  static const bool yes = haveAvx2() && havePackingShuffle() && cpuFeatures().bmi1;
  return yes;
}

#endif  // GLIFON_X86_KERNELS

}  // namespace

// What the stretches of a table cost a piece, in vector steps: two for a single byte, five
// for a longer stretch; beyond kLowRunBudget the kernel for any table is the faster.
constexpr int kLowRunBudget = 16;

void fillLowHalfFlag(ByteTable& table) {
  int runs = 0;
  int cost = 0;
  bool changed = false;
  for (int b = 0; b < 0x80; ++b) {
    if (table.map[b] == b) continue;
    changed = true;
    const unsigned char shift = static_cast<unsigned char>(table.map[b] - b);
    LowRun* const last = runs > 0 && runs <= kMaxLowRuns ? &table.lowRuns[runs - 1] : nullptr;
    if (last != nullptr && last->last == b - 1 && last->shift == shift) {
      if (last->first == last->last) cost += 3;  // a single byte no more
      last->last = static_cast<unsigned char>(b);
      continue;
    }
    if (runs < kMaxLowRuns) {
      table.lowRuns[runs] = {static_cast<unsigned char>(b), static_cast<unsigned char>(b), shift};
    }
    ++runs;
    cost += 2;
  }
  table.lowRunCount = runs <= kMaxLowRuns && cost <= kLowRunBudget ? runs : kMaxLowRuns + 1;
  table.lowHalfUnchanged = !changed;
  table.identity = table.lowHalfUnchanged;
  for (int b = 0x80; b < 0x100; ++b) {
    if (table.map[b] != b) table.identity = false;
  }
}

void translateBytesPlain(const ByteTable& table, const unsigned char* from, std::size_t count,
                         unsigned char* to) {
  // Eight bytes a word: one load and one store per eight bytes instead of per byte.
  unsigned char t[256];
  std::memcpy(t, table.map, sizeof t);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, from + i, sizeof w);
    std::uint64_t r = std::uint64_t{t[w & 0xFF]};
    r |= std::uint64_t{t[(w >> 8) & 0xFF]} << 8;
    r |= std::uint64_t{t[(w >> 16) & 0xFF]} << 16;
    r |= std::uint64_t{t[(w >> 24) & 0xFF]} << 24;
    r |= std::uint64_t{t[(w >> 32) & 0xFF]} << 32;
    r |= std::uint64_t{t[(w >> 40) & 0xFF]} << 40;
    r |= std::uint64_t{t[(w >> 48) & 0xFF]} << 48;
    r |= std::uint64_t{t[w >> 56]} << 56;
    std::memcpy(to + i, &r, sizeof r);
  }
  for (; i < count; ++i) to[i] = t[from[i]];
}

void translateBytes(const ByteTable& table, const unsigned char* from, std::size_t count,
                    unsigned char* to) {
  if (table.identity) {
    if (from != to) std::memmove(to, from, count);
    return;
  }
#if GLIFON_X86_KERNELS
  if (table.lowHalfUnchanged && count >= 32 && haveAvx2()) {
    translateUpperHalfVector(table.map, from, count, to);
    return;
  }
  if (table.lowRunCount <= kMaxLowRuns && count >= 32 && haveAvx2()) {
    translateFewLowChangesVector(table, from, count, to);
    return;
  }
  if (count >= 32 && haveAvx2()) {
    translateFullTableVector(table.map, from, count, to);
    return;
  }
#endif
  translateBytesPlain(table, from, count, to);
}

unsigned char* compactAndTranslate(const ByteTable& table, unsigned char* from, unsigned char* end,
                                   unsigned char* to, std::uint64_t* openCrs) {
#if GLIFON_X86_KERNELS
  if (table.lowHalfUnchanged && haveWideLineEnds()) {
    return compactAndTranslateWide(table.map, from, end, to, openCrs);
  }
  // The rule turns a CR into an LF after the table: both must be bytes the table keeps.
  if (table.lowRunCount <= kMaxLowRuns && table.map[kCr] == kCr && table.map[kLf] == kLf &&
      haveWideLineEnds()) {
    return compactAndTranslateFewLowChangesWide(table, from, end, to, openCrs);
  }
#endif
  unsigned char* const textEnd = compactLineEnds(from, end, openCrs);
  translateBytes(table, from, static_cast<std::size_t>(textEnd - from), to);
  return to + (textEnd - from);
}

unsigned char* compactAndTranslatePlain(const ByteTable& table, unsigned char* from,
                                        unsigned char* end, unsigned char* to,
                                        std::uint64_t* openCrs) {
  unsigned char* const textEnd = compactLineEndsPlain(from, end, openCrs);
  translateBytesPlain(table, from, static_cast<std::size_t>(textEnd - from), to);
  return to + (textEnd - from);
}

unsigned char* compactLineEndsPlain(unsigned char* from, unsigned char* end,
                                    std::uint64_t* openCrs) {
  unsigned char* r = findCr(from, end);
  unsigned char* w = r;
  while (r < end) {
    // r is at a CR: the run of CRs before an LF is dropped, one LF for each CR before any
    // other byte.
    unsigned char* const run = r;
    while (r < end && *r == kCr) ++r;
    if (r == end) {
      *openCrs = static_cast<std::uint64_t>(r - run);
      break;
    }
    if (*r != kLf) {
      std::memset(w, kLf, static_cast<std::size_t>(r - run));
      w += r - run;
    }
    unsigned char* const next = findCr(r + 1, end);
    std::memmove(w, r, static_cast<std::size_t>(next - r));
    w += next - r;
    r = next;
  }
  return w;
}

std::uint64_t blockFingerprintWith(const unsigned char* data, std::size_t count, bool vector) {
  std::uint64_t acc[kStripeWords] = {kPrime1,           kPrime2,           kPrime3,
                                     kPrime1 ^ kPrime2, kPrime2 ^ kPrime3, kPrime1 ^ kPrime3,
                                     kPrime1 + kPrime2, kPrime2 + kPrime3};
  const std::size_t stripes = count / kStripeBytes;
#if GLIFON_X86_KERNELS
  if (vector && haveAvx2()) {
    accumulateStripesVector(acc, data, stripes);
  } else {
    accumulateStripesPlain(acc, data, stripes);
  }
#else
  (void)vector;
  accumulateStripesPlain(acc, data, stripes);
#endif
  return finishFingerprint(acc, data + stripes * kStripeBytes, data + count, count);
}

std::uint64_t blockFingerprint(const unsigned char* data, std::size_t count) {
  return blockFingerprintWith(data, count, true);
}

std::uint64_t blockFingerprintPlain(const unsigned char* data, std::size_t count) {
  return blockFingerprintWith(data, count, false);
}

unsigned char* compactLineEnds(unsigned char* from, unsigned char* end, std::uint64_t* openCrs) {
#if GLIFON_X86_KERNELS
  if (haveWideLineEnds()) return compactLineEndsWide(from, end, openCrs);
  if (havePackingShuffle()) return compactLineEndsVector(from, end, openCrs);
#endif
  return compactLineEndsPlain(from, end, openCrs);
}

}  // namespace glifon
