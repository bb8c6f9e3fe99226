#include "io/utf8_cyrillic_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "io/cpu_features.h"
#include "io/kept_bytes.h"
#include "io/table_shuffles.h"
#define GLIFON_X86_CYRILLIC_RUN 1
#else
#define GLIFON_X86_CYRILLIC_RUN 0
#endif

namespace glifon {

CyrillicRunTable cyrillicRunTable(const CyrillicBlockBytes& bytes) {
  CyrillicRunTable table;
  std::memcpy(table.fromA.data(), bytes.data() + 16, 112);
  std::memcpy(table.fromA.data() + 112, bytes.data(), 16);
  // А..п at 0..47 and р..я at 48..63, each one byte after another (none past FF) and none 0
  // (the page lacks none of them).
  const auto isRun = [&table](int first, int count) {
    for (int i = 0; i < count; ++i) {
      if (table.fromA[first] == 0 || table.fromA[first + i] != table.fromA[first] + i) return false;
    }
    return true;
  };
  table.lettersInTwoRuns = isRun(0, 48) && isRun(48, 16);
  // What the index of a letter after D0 (А, 00, on) and after D1 (р, 70, on) adds to make its
  // byte, at 1 and 2, as the steps look them up.
  table.runStarts[1] = table.fromA[0];
  table.runStarts[2] = static_cast<unsigned char>(table.fromA[48] - 0x70);
  return table;
}

#if GLIFON_X86_CYRILLIC_RUN
namespace {

// The bit masks of a step: its leads (bytes C0..FF) and continuation bytes (80..BF), and
// whether it is ASCII and characters of the block alone: each lead D0 or D1, and a
// continuation byte right after each lead and nowhere else (the first byte is one when the
// last step ended with a lead: carried is then 1). A lead at the step's last byte has its
// continuation checked by the next step.
struct StepShape {
  std::uint32_t leads;
  std::uint32_t continuations;
  bool ok;
};

__attribute__((target("avx2"))) inline StepShape shapeOf(__m256i v, std::uint32_t upper,
                                                         std::uint32_t carried, __m256i leadMask,
                                                         __m256i leadBlock) {
  StepShape shape{};
  const std::uint32_t bit6 =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_add_epi8(v, v)));
  shape.leads = upper & bit6;
  shape.continuations = upper & ~bit6;
  const std::uint32_t blockLeads = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, leadMask), leadBlock)));
  shape.ok =
      ((shape.leads ^ blockLeads) | (shape.continuations ^ ((shape.leads << 1) | carried))) == 0;
  return shape;
}

// Where a run of steps at a fixed stride stopped at p after a step that ended with a lead:
// its character is whole if p starts with its continuation, else not in the run. Moves p and
// returns whether the character counts.
inline bool endCarried(const unsigned char*& p) {
  if ((*p & 0xC0) == 0x80) {
    ++p;
    return true;
  }
  --p;
  return false;
}

// Where a step of 32 bytes at p, v its bytes and next those from p + 1, breaks the run
// checked forward: the top bit set in some byte where a lead other than D0 and D1 is, or
// where a D0 or D1 is not followed by a continuation byte or a continuation byte at p + 1 on
// has no D0 or D1 before it. The continuation byte at p itself was checked by the step before.
// Its D0s and D1s are in blockLeads.
__attribute__((target("avx2"))) inline __m256i forwardBreaks(__m256i v, __m256i next,
                                                             __m256i notContinuation,
                                                             __m256i leadMask, __m256i leadBlock,
                                                             __m256i* blockLeads) {
  const __m256i leads = _mm256_cmpeq_epi8(_mm256_and_si256(v, leadMask), leadBlock);
  const __m256i continued = _mm256_cmpgt_epi8(notContinuation, next);
  const __m256i otherLeads = _mm256_andnot_si256(leads, _mm256_and_si256(v, _mm256_add_epi8(v, v)));
  *blockLeads = leads;
  return _mm256_or_si256(_mm256_xor_si256(leads, continued), otherLeads);
}

// Where the last of a stretch of rounds from p starts: at most 127 rounds of 64 bytes, so
// that counts in byte lanes cannot overflow, each with 65 bytes at hand.
inline const unsigned char* lastRoundStart(const unsigned char* p, const unsigned char* end) {
  return end - 65 - p < 126 * 64 ? end - 65 : p + static_cast<std::ptrdiff_t>(126 * 64);
}

// Counts kept in byte lanes added to *total.
__attribute__((target("avx2"))) inline void addLaneCounts(std::uint64_t* total, __m256i counts) {
  const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
  const __m128i sum =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  *total += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum)) +
            static_cast<std::uint64_t>(_mm_extract_epi64(sum, 1));
}

// Rounds of two steps from p, each checked forward (forwardBreaks), as long as both read and
// 65 bytes are at hand; returns where they stopped, a character boundary that a continuation
// byte may follow only after a D0 or D1, and adds their D0s and D1s to *count. The leads are
// counted in byte lanes for at most 127 rounds at a time.
__attribute__((target("avx2"))) inline const unsigned char* measureForward(const unsigned char* p,
                                                                           const unsigned char* end,
                                                                           std::uint64_t* count) {
  const __m256i notContinuation = _mm256_set1_epi8(static_cast<char>(0xC0));
  const __m256i leadMask = _mm256_set1_epi8(static_cast<char>(0xFE));
  const __m256i leadBlock = _mm256_set1_epi8(static_cast<char>(0xD0));
  bool stopped = false;
  while (!stopped && end - p >= 65) {
    __m256i counts = _mm256_setzero_si256();
    const unsigned char* const last = lastRoundStart(p, end);
    while (p <= last) {
      const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      const __m256i next0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i next1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
      __m256i leads0, leads1;
      const __m256i breaks =
          _mm256_or_si256(forwardBreaks(v0, next0, notContinuation, leadMask, leadBlock, &leads0),
                          forwardBreaks(v1, next1, notContinuation, leadMask, leadBlock, &leads1));
      if (_mm256_movemask_epi8(breaks) != 0) {
        stopped = true;
        break;
      }
      counts = _mm256_sub_epi8(_mm256_sub_epi8(counts, leads0), leads1);
      p += 64;
    }
    addLaneCounts(count, counts);
  }
  return p;
}

// Rounds checked forward first, while they read; from where they stop, steps that carry a
// lead at their last byte to the next, which end the run where it ends.
__attribute__((target("avx2,popcnt"))) std::size_t measureRunVector(const unsigned char* from,
                                                                    std::size_t size,
                                                                    std::uint64_t* characters) {
  const __m256i leadMask = _mm256_set1_epi8(static_cast<char>(0xFE));
  const __m256i leadBlock = _mm256_set1_epi8(static_cast<char>(0xD0));
  const unsigned char* const end = from + size;
  std::uint64_t count = 0;
  // A continuation byte first is a stray one, which the steps below find.
  const unsigned char* p =
      size < 65 || (from[0] & 0xC0) == 0x80 ? from : measureForward(from, end, &count);
  // The rounds' last byte, if a lead, was checked with its continuation byte, which is at p.
  std::uint32_t carried = p != from && (p[-1] & 0xFE) == 0xD0 ? 1 : 0;
  // 33 bytes at hand: the byte after the run's last step is looked at.
  while (end - p >= 33) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const std::uint32_t upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if ((upper | carried) == 0) {
      p += 32;
      continue;
    }
    const StepShape shape = shapeOf(v, upper, carried, leadMask, leadBlock);
    if (!shape.ok) break;
    count += static_cast<std::uint64_t>(__builtin_popcount(shape.leads));
    carried = shape.leads >> 31;
    p += 32;
  }
  if (carried != 0 && !endCarried(p)) --count;
  *characters += count;
  return static_cast<std::size_t>(p - from);
}

// The bytes of b where the top bit of mask's byte is set, else of a: the blend the
// instruction makes, which reads the top bits alone. Written out, because the compiler turns
// a mask it can see through (a shift, v itself) into a comparison first.
__attribute__((target("avx2"))) inline __m256i blendByTop(__m256i a, __m256i b, __m256i mask) {
  __m256i r;
  __asm__("vpblendvb %3, %2, %1, %0" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
  return r;
}

// pick64 (table_shuffles.h) with its blends written out.
__attribute__((target("avx2"))) inline __m256i pickLetter(const TableShuffles& shuffles,
                                                          __m256i v) {
  const __m256i bit4 = _mm256_slli_epi16(v, 3);
  const __m256i bit5 = _mm256_slli_epi16(v, 2);
  const __m256i pick0 = blendByTop(_mm256_shuffle_epi8(shuffles.table[0], v),
                                   _mm256_shuffle_epi8(shuffles.table[1], v), bit4);
  const __m256i pick1 = blendByTop(_mm256_shuffle_epi8(shuffles.table[2], v),
                                   _mm256_shuffle_epi8(shuffles.table[3], v), bit4);
  return blendByTop(pick0, pick1, bit5);
}

// The constants of the steps, as 32-byte vectors in memory (one load each).
struct alignas(32) StepConstant {
  unsigned char bytes[32];
};
constexpr StepConstant everyByte(unsigned char b) {
  StepConstant c{};
  for (unsigned char& x : c.bytes) x = b;
  return c;
}
// What a byte adds to the byte after it to index А..я (see letterShape), looked up by the
// byte less CF, at most 3.
constexpr StepConstant kLetterBases = {{0, 0x70, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0x70, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
constexpr StepConstant kAfterLast = everyByte(0xCF), kLastBase = everyByte(3),
                       kLineFeed = everyByte('\n'), kNotContinuation = everyByte(0xC0),
                       kLeadMask = everyByte(0xFE), kLeadBlock = everyByte(0xD0),
                       kBit0 = everyByte(0x40), kLow6 = everyByte(0x3F), kFirst = everyByte(0x10);

__attribute__((target("avx2"))) inline __m256i loadConstant(const StepConstant& c) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(c.bytes));
}

// The constants and tables of the reader's steps.
struct ReadSteps {
  TableShuffles letters;  // the first four tables of the whole block's: А..я
  __m256i letterBases, afterLast, lastBase;
  // For letters in two runs: what a letter's index adds to make its byte, looked up likewise.
  __m256i runStarts;
  __m256i lf, notContinuation;
  const KeptByteLanes* kept;  // kKeptByteLanes, its place in a register
  const CyrillicRunTable* table;
};

// What a step of 32 bytes at p makes: bad has the top bit set in some byte where the run
// stops before the step, written has the page's byte at each lead and the bytes of ASCII as
// they are, and keep is the mask of the bytes that are not continuation bytes.
//
// A step never looks back: it checks that each lead in it is followed by a continuation
// byte, its last one's through the load one byte on, and that each continuation byte but
// its first has a lead before it. The first has one when the step before ended with a lead
// (that step checked it); where the step before was ASCII, it checked that the first byte is
// too, and the run's first byte is checked before the first step.
struct Step {
  __m256i bad;
  __m256i written;
  std::uint32_t keep;
};

// A step of ASCII and А..я alone, the letters looked up in their 64 entries. Every byte
// followed by a continuation byte must be a letter the page has: its index is the byte after
// it plus 70 after D0 (90..BF, А..п, give 00..2F) or F0 after D1 (80..8F, р..я, give
// 70..7F, the look-up reading the low six bits), and for any other pair it has its top bit
// set, which the look-up gives 0 for (D0 80..8F and D1 90..BF, Ё, ё and the rest of the
// block, give 80..FF, and any other byte adds 0 to the continuation byte after it). Every
// lead must be followed by a continuation byte.
template <bool kTwoRuns>
__attribute__((target("avx2"))) inline Step letterShape(const ReadSteps& k, __m256i v,
                                                        __m256i next) {
  const __m256i continued = _mm256_cmpgt_epi8(k.notContinuation, next);
  const __m256i continuations = _mm256_cmpgt_epi8(k.notContinuation, v);
  const __m256i lead = _mm256_min_epu8(_mm256_subs_epu8(v, k.afterLast), k.lastBase);
  const __m256i index = _mm256_add_epi8(next, _mm256_shuffle_epi8(k.letterBases, lead));
  // A lead (an upper-half byte that is no continuation byte) that nothing continues.
  const __m256i unfinished = _mm256_andnot_si256(_mm256_or_si256(continuations, continued), v);
  __m256i looked, wrong;
  if (kTwoRuns) {
    // Every letter of the page's: its byte is its index plus what its run adds.
    looked = _mm256_add_epi8(index, _mm256_shuffle_epi8(k.runStarts, lead));
    wrong = _mm256_and_si256(index, continued);
  } else {
    looked = pickLetter(k.letters, index);
    wrong = _mm256_and_si256(_mm256_cmpeq_epi8(looked, _mm256_setzero_si256()), continued);
  }
  Step step;
  step.bad = _mm256_or_si256(unfinished, wrong);
  step.written = blendByTop(v, looked, v);
  step.keep = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(continuations));
  return step;
}

// A step of ASCII and the whole block, looked up in all 128 entries: every byte of the upper
// half is D0 or D1 followed by a continuation byte, or a continuation byte after one, and
// every character one the page has.
__attribute__((target("avx2"))) inline Step wholeShape(const CyrillicRunTable& table, __m256i v,
                                                       __m256i next) {
  const __m256i notContinuation = loadConstant(kNotContinuation);
  const __m256i leads =
      _mm256_cmpeq_epi8(_mm256_and_si256(v, loadConstant(kLeadMask)), loadConstant(kLeadBlock));
  const __m256i continued = _mm256_cmpgt_epi8(notContinuation, next);
  const __m256i continuations = _mm256_cmpgt_epi8(notContinuation, v);
  // The character's offset from U+0410 (bit 0 of the lead, then the continuation's low
  // six, less 0x10): 00..3F for А..я, F0..FF and 40..6F for the rest of the block.
  const __m256i index = _mm256_sub_epi8(
      _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 6), loadConstant(kBit0)),
                      _mm256_and_si256(next, loadConstant(kLow6))),
      loadConstant(kFirst));
  const __m256i looked = pick128(loadTableShuffles(table.fromA.data()), index);
  const __m256i unpaired = _mm256_xor_si256(leads, continued);
  const __m256i stray = _mm256_andnot_si256(_mm256_or_si256(leads, continuations), v);
  const __m256i lacking =
      _mm256_and_si256(_mm256_cmpeq_epi8(looked, _mm256_setzero_si256()), leads);
  Step step;
  step.bad = _mm256_or_si256(_mm256_or_si256(unpaired, stray), lacking);
  step.written = _mm256_blendv_epi8(v, looked, v);
  step.keep = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(continuations));
  return step;
}

__attribute__((target("avx2"))) inline bool isBad(__m256i bad) {
  return _mm256_movemask_epi8(bad) != 0;
}

// The bytes of v that keep keeps, packed at w, eight bytes a store (up to eight bytes past
// them are written); returns their end. As storeKept32, with the places of the four stores
// from the counts of the kept bytes before each (not one after the other), and each half's
// two shuffle lanes read in two loads.
__attribute__((target("avx2,popcnt"))) inline unsigned char* packKept32(__m256i v,
                                                                        std::uint64_t keep,
                                                                        unsigned char* w,
                                                                        const KeptByteLanes* kept) {
  const std::uint64_t b0 = keep & 0xFFu, b1 = (keep >> 8) & 0xFFu, b2 = (keep >> 16) & 0xFFu,
                      b3 = keep >> 24;
  const __m128d low = _mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kept->lanes[b0]))),
      reinterpret_cast<const double*>(kept->upperLanes[b1]));
  const __m128d high = _mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kept->lanes[b2]))),
      reinterpret_cast<const double*>(kept->upperLanes[b3]));
  const __m256i packed =
      _mm256_shuffle_epi8(v, _mm256_set_m128i(_mm_castpd_si128(high), _mm_castpd_si128(low)));
  const __m128i p0 = _mm256_castsi256_si128(packed);
  const __m128i p1 = _mm256_extracti128_si256(packed, 1);
  const std::uint64_t c8 = static_cast<std::uint64_t>(_mm_popcnt_u64(b0));
  const std::uint64_t c16 = static_cast<std::uint64_t>(_mm_popcnt_u64(keep & 0xFFFFu));
  const std::uint64_t c24 = static_cast<std::uint64_t>(_mm_popcnt_u64(keep & 0xFFFFFFu));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w), p0);
  storeHigh8(p0, w + c8);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(w + c16), p1);
  storeHigh8(p1, w + c24);
  return w + _mm_popcnt_u64(keep);
}

// The LFs of two vectors added to the byte counts.
__attribute__((target("avx2"))) inline __m256i countLines(const ReadSteps& k, __m256i counts,
                                                          __m256i v0, __m256i v1) {
  counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v0, k.lf));
  return _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v1, k.lf));
}

// kKeptByteLanes, its place in a register (both halves of the table at offsets from it).
inline const KeptByteLanes* keptLanes() {
  const KeptByteLanes* kept = &kKeptByteLanes;
  __asm__("" : "+r"(kept));
  return kept;
}

// Steps of 32 bytes from p that look at all 128 entries, written at *o, as long as they read
// and at most steps of them; returns where they stopped. Adds their LFs to *lines when
// kCountLines. Not inlined into the rounds of letters, whose registers it would take.
template <bool kCountLines>
__attribute__((target("avx2,popcnt"), noinline)) const unsigned char* wholeSteps(
    const CyrillicRunTable& table, const unsigned char* p, const unsigned char* end,
    unsigned char** o, std::uint64_t* lines, std::size_t steps) {
  const KeptByteLanes* const kept = keptLanes();
  const __m256i lf = loadConstant(kLineFeed);
  unsigned char* w = *o;
  __m256i counts = _mm256_setzero_si256();
  // 33 bytes at hand: a character may start at the step's last byte. At most 254 steps.
  for (steps = std::min<std::size_t>(steps, 254); steps > 0 && end - p >= 33; --steps) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const Step step = wholeShape(table, v, next);
    if (isBad(step.bad)) break;
    if (kCountLines) counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, lf));
    w = packKept32(step.written, step.keep, w, kept);
    p += 32;
  }
  *o = w;
  if (kCountLines) addLaneCounts(lines, counts);
  return p;
}

// Where a step of letters stops, whether it stops at Ё (D0 81) and ё (D1 91) alone, where
// the page has them: their bytes are then written into step.written. Only where a step
// stops, so that the common one does not pay for them.
__attribute__((target("avx2"))) inline bool readYo(const ReadSteps& k, __m256i v, __m256i next,
                                                   Step& step) {
  const unsigned char byteE = k.table->fromA[112 + 0x01];  // U+0401, after я's block
  const unsigned char byteYo = k.table->fromA[0x51 - 0x10];
  const __m256i zero = _mm256_setzero_si256();
  const __m256i e =
      byteE == 0
          ? zero
          : _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xD0))),
                             _mm256_cmpeq_epi8(next, _mm256_set1_epi8(static_cast<char>(0x81))));
  const __m256i yo =
      byteYo == 0
          ? zero
          : _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xD1))),
                             _mm256_cmpeq_epi8(next, _mm256_set1_epi8(static_cast<char>(0x91))));
  if (isBad(_mm256_andnot_si256(_mm256_or_si256(e, yo), step.bad))) return false;
  step.written = _mm256_blendv_epi8(step.written, _mm256_set1_epi8(static_cast<char>(byteE)), e);
  step.written = _mm256_blendv_epi8(step.written, _mm256_set1_epi8(static_cast<char>(byteYo)), yo);
  return true;
}

// Where a step of letters at p stops at first, the byte that stops it: the step's characters
// before it written at o, p and o moved past them, and their LFs added to *lines when
// kCountLines. The step's bytes before first are ASCII and whole letters but for a lead
// whose continuation byte is first.
template <bool kCountLines>
__attribute__((target("avx2,popcnt"))) inline void readStart(
    const ReadSteps& k, __m256i v, const Step& step, const unsigned char* first,
    const unsigned char*& p, unsigned char*& o, std::uint64_t* lines) {
  std::size_t count = static_cast<std::size_t>(first - p);
  // A continuation byte that stops the step (one follows it) goes with its lead, which is
  // left out too: a step that starts with a continuation byte takes it for the one of the
  // lead before it.
  if (count > 0 && (*first & 0xC0) == 0x80) --count;
  if (count == 0) return;
  const std::uint64_t before = (std::uint64_t{1} << count) - 1;
  if (kCountLines) {
    const std::uint64_t lineFeeds =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, k.lf)));
    *lines += static_cast<std::uint64_t>(_mm_popcnt_u64(lineFeeds & before));
  }
  o = packKept32(step.written, step.keep & before, o, k.kept);
  p += count;
}

// A step of 32 bytes at p, v and next its bytes from p and p + 1, read with the letters alone:
// written at o, p and o moved on, and its LFs counted; false, and nothing moved, where the
// step holds anything else.
template <bool kCountLines, bool kTwoRuns>
__attribute__((target("avx2,popcnt"))) inline bool letterStep(const ReadSteps& k, __m256i v,
                                                              __m256i next, const unsigned char*& p,
                                                              unsigned char*& o, __m256i& counts,
                                                              std::uint64_t* lines) {
  Step step = letterShape<kTwoRuns>(k, v, next);
  if (const std::uint32_t bad = static_cast<std::uint32_t>(_mm256_movemask_epi8(step.bad))) {
    // Its first byte that stops it (the lead of a pair) tells at once most steps that are
    // not stopped by Ё or ё alone, such as those with « or — in them.
    const unsigned char* const first = p + __builtin_ctz(bad);
    const unsigned pair = static_cast<unsigned>(first[0]) << 8 | first[1];
    if ((pair != 0xD081 && pair != 0xD191) || !readYo(k, v, next, step)) {
      readStart<kCountLines>(k, v, step, first, p, o, lines);
      return false;
    }
  }
  if (kCountLines) counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(v, k.lf));
  o = packKept32(step.written, step.keep, o, k.kept);
  p += 32;
  return true;
}

// Rounds of two steps from p, read with the letters alone, written at *o, until one does
// not read or fewer than 65 bytes are left (a character may start at the round's last byte);
// returns where they stopped. Adds their LFs to *lines when kCountLines, counted in byte
// lanes for at most 127 rounds at a time.
template <bool kCountLines, bool kTwoRuns>
__attribute__((target("avx2,popcnt"), noinline)) const unsigned char* letterRounds(
    const CyrillicRunTable& table, const unsigned char* p, const unsigned char* end,
    unsigned char** o, std::uint64_t* lines) {
  ReadSteps k;
  k.letters = loadTableShuffles(table.fromA.data(), 4);
  k.letterBases = loadConstant(kLetterBases);
  k.runStarts = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.runStarts.data())));
  k.afterLast = loadConstant(kAfterLast);
  k.lastBase = loadConstant(kLastBase);
  k.lf = loadConstant(kLineFeed);
  k.notContinuation = loadConstant(kNotContinuation);
  k.kept = keptLanes();
  k.table = &table;
  // Loaded once, not again in every step (where they do not fit in registers, they are read
  // from the stack).
  __asm__(""
          : "+x"(k.letterBases), "+x"(k.afterLast), "+x"(k.lastBase), "+x"(k.runStarts), "+x"(k.lf),
            "+x"(k.notContinuation));
  unsigned char* w = *o;
  bool stopped = false;
  while (!stopped && end - p >= 65) {
    __m256i counts = _mm256_setzero_si256();
    const unsigned char* const last = lastRoundStart(p, end);
    while (p <= last) {
      const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      const __m256i next1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
      // ASCII to the round's end and one byte on: copied.
      if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(v0, v1), next1)) == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), v0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32), v1);
        if (kCountLines) counts = countLines(k, counts, v0, v1);
        p += 64;
        w += 64;
        continue;
      }
      const __m256i next0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      if (!letterStep<kCountLines, kTwoRuns>(k, v0, next0, p, w, counts, lines) ||
          !letterStep<kCountLines, kTwoRuns>(k, v1, next1, p, w, counts, lines)) {
        stopped = true;
        break;
      }
    }
    if (kCountLines) addLaneCounts(lines, counts);
  }
  *o = w;
  return p;
}

// Whether the 32 bytes at p hold a lead (C0..FF) other than D0 and D1.
__attribute__((target("avx2"))) inline bool holdsOtherLead(const unsigned char* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i leads = _mm256_and_si256(v, _mm256_add_epi8(v, v));  // top two bits set
  const __m256i blockLeads =
      _mm256_cmpeq_epi8(_mm256_and_si256(v, loadConstant(kLeadMask)), loadConstant(kLeadBlock));
  return _mm256_movemask_epi8(_mm256_andnot_si256(blockLeads, leads)) != 0;
}

// Steps at a fixed stride: a character whose lead is a step's last byte is read whole in that
// step (its continuation byte is looked at through the load one byte on) and its continuation
// is dropped from the next step. Rounds of letters where they read; where one stops, a step
// that looks at all 128 entries is tried, and the rounds go on after it. Counts the LFs of the
// run into *lineFeeds when kCountLines.
template <bool kCountLines, bool kTwoRuns>
__attribute__((target("avx2,popcnt"))) inline std::size_t readRunSteps(
    const CyrillicRunTable& table, const unsigned char* from, std::size_t size, unsigned char** to,
    std::uint64_t* lineFeeds) {
  // A continuation byte first is a stray one.
  if (size < 33 || (from[0] & 0xC0) == 0x80) return 0;
  const unsigned char* p = from;
  const unsigned char* const end = from + size;
  std::uint64_t lines = 0;
  for (;;) {
    p = letterRounds<kCountLines, kTwoRuns>(table, p, end, to, &lines);
    if (end - p < 65) {
      p = wholeSteps<kCountLines>(table, p, end, to, &lines, 2);
      break;
    }
    // A step with a lead of another block (such as « or —) reads no better with the whole
    // block.
    if (holdsOtherLead(p)) break;
    const unsigned char* const past = wholeSteps<kCountLines>(table, p, end, to, &lines, 1);
    if (past == p) break;
    p = past;
  }
  // A lead at the end of the last step: its continuation byte, checked, is in the run.
  if (p != from && p[-1] >= 0xC0) ++p;
  if (kCountLines) *lineFeeds += lines;
  return static_cast<std::size_t>(p - from);
}

__attribute__((target("avx2,popcnt"))) std::size_t readRunVector(const CyrillicRunTable& table,
                                                                 const unsigned char* from,
                                                                 std::size_t size,
                                                                 unsigned char** to,
                                                                 std::uint64_t* lineFeeds) {
  if (table.lettersInTwoRuns) {
    return lineFeeds != nullptr ? readRunSteps<true, true>(table, from, size, to, lineFeeds)
                                : readRunSteps<false, true>(table, from, size, to, nullptr);
  }
  return lineFeeds != nullptr ? readRunSteps<true, false>(table, from, size, to, lineFeeds)
                              : readRunSteps<false, false>(table, from, size, to, nullptr);
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}

}  // namespace

std::size_t readCyrillicRun(const CyrillicRunTable& table, const unsigned char* from,
                            std::size_t size, unsigned char** to, std::uint64_t* lineFeeds) {
  return haveAvx2() ? readRunVector(table, from, size, to, lineFeeds) : 0;
}

std::size_t measureCyrillicRun(const unsigned char* from, std::size_t size,
                               std::uint64_t* characters) {
  return haveAvx2() ? measureRunVector(from, size, characters) : 0;
}

bool cyrillicRunsAreVectorised() { return haveAvx2(); }

#else

std::size_t readCyrillicRun(const CyrillicRunTable&, const unsigned char*, std::size_t,
                            unsigned char**, std::uint64_t*) {
  return 0;
}

std::size_t measureCyrillicRun(const unsigned char*, std::size_t, std::uint64_t*) { return 0; }

bool cyrillicRunsAreVectorised() { return false; }

#endif  // GLIFON_X86_CYRILLIC_RUN

}  // namespace glifon
