#include "io/utf8_writer.h"

#include <cstring>

#include "io/utf8.h"

// The vector loop needs the compiler's per-function target attribute and its processor test;
// elsewhere only the plain loop exists.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "io/cpu_features.h"
#include "io/table_shuffles.h"
#define GLIFON_X86_UTF8_WRITER 1
#else
#define GLIFON_X86_UTF8_WRITER 0
#endif

namespace glifon {

Utf8ByteTable::Utf8ByteTable(const std::array<char32_t, 256>& codePoints) {
  for (int b = 0; b < 256; ++b) {
    char32_t c = codePoints[static_cast<std::size_t>(b)];
    if (c > 0xFFFF) c = kReplacementCharacter;
    unsigned char bytes[kMaxUtf8Length] = {};
    const std::size_t size = encodeUtf8(c, bytes);  // surrogates become U+FFFD here
    packed_[static_cast<std::size_t>(b)] =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(size) << 24);
    if (b < 0x80 && c != static_cast<char32_t>(b)) lowHalfIsAscii_ = false;
    if (b >= 0x80) {
      blockOffsets_[static_cast<std::size_t>(b - 0x80)] =
          c >= 0x400 && c < 0x480 ? static_cast<unsigned char>(c - 0x400) : 0x80;
    }
    if (b >= 0x80 && size == 2) {
      leadOfPairs_[static_cast<std::size_t>(b - 0x80)] = bytes[0];
      trailOfPairs_[static_cast<std::size_t>(b - 0x80)] = bytes[1];
    }
  }
  int rise = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const int low = blockOffsets_[0x40 + i];
    const int high = blockOffsets_[0x60 + i];
    const int step = high - low == 0x20 ? 1 : low - high == 0x20 ? -1 : 0;
    if (low >= 0x80 || high >= 0x80 || step == 0 || (rise != 0 && step != rise)) {
      rise = 0;
      break;
    }
    rise = step;
    letterQuarter_[i] = static_cast<unsigned char>(0x80 | (low < high ? low : high));
  }
  letterQuarterRise_ = rise;
  if (rise == 0) letterQuarter_ = {};
  for (int b = 0x80; rise != 0 && b < 0xC0; ++b) {
    const char32_t c = codePoints[static_cast<std::size_t>(b)];
    if (c == U'\u0401') yoBytes_[0] = static_cast<unsigned char>(b);
    if (c == U'\u0451') yoBytes_[1] = static_cast<unsigned char>(b);
  }
}

namespace {

// One byte's UTF-8 form with one 4-byte store; the byte after the form is garbage that the
// next store overwrites (or that lies in the slack).
inline unsigned char* putOne(const Utf8ByteTable& table, unsigned char b, unsigned char* to) {
  const std::uint32_t packed = table.packed(b);
  // The stored bytes, first one first, whatever the machine's byte order.
  const unsigned char bytes[4] = {static_cast<unsigned char>(packed),
                                  static_cast<unsigned char>(packed >> 8),
                                  static_cast<unsigned char>(packed >> 16), 0};
  std::memcpy(to, bytes, 4);
  return to + (packed >> 24);
}

#if GLIFON_X86_UTF8_WRITER
// The shuffles that pack eight interleaved pairs (a byte of the text, then the second byte of
// its form) into what is written: the first byte of pair k always, the second only where bit
// k of the mask is set (the byte is in the upper half). Bytes past the packed ones are
// cleared; the next store overwrites them.
struct PairPacking {
  unsigned char shuffle[256][16];
};

constexpr PairPacking makePairPacking() {
  PairPacking packing{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      packing.shuffle[mask][n++] = static_cast<unsigned char>(2 * k);
      if ((mask >> k) & 1) packing.shuffle[mask][n++] = static_cast<unsigned char>(2 * k + 1);
    }
    while (n < 16) packing.shuffle[mask][n++] = 0x80;
  }
  return packing;
}

alignas(64) constexpr PairPacking kPairPacking = makePairPacking();

// Eight pairs packed by the shuffle for their mask, given as its byte offset in the table
// (the mask times 16).
__attribute__((target("avx2"))) inline __m128i pack(__m128i pairs, std::uint64_t row) {
  return _mm_shuffle_epi8(
      pairs, _mm_load_si128(reinterpret_cast<const __m128i*>(&kPairPacking.shuffle[0][0] + row)));
}

// The tables of a step through all 128 entries, on the vector unit.
struct StepTables {
  TableShuffles offsets;
  // The offsets of C0..FF alone in the first four tables: where koi8 and windows-1251 keep
  // their letters, so most steps of such a text look up 64 entries rather than 128.
  TableShuffles letterOffsets;
  TableShuffles leads;
  TableShuffles trails;
};

__attribute__((target("avx2"))) inline StepTables loadStepTables(const Utf8ByteTable& table) {
  return {loadTableShuffles(table.blockOffsets().data()),
          loadTableShuffles(table.blockOffsets().data() + 64, 4),
          loadTableShuffles(table.leadOfPairs().data()),
          loadTableShuffles(table.trailOfPairs().data())};
}

// The first bytes of the forms (the bytes themselves where they are ASCII) and the second
// ones, interleaved with the bytes and packed out by the step's mask of upper-half bytes.
// Stores at most 16 bytes past what it writes.
__attribute__((target("avx2,popcnt"))) inline unsigned char* storePairs(__m256i first,
                                                                        __m256i second,
                                                                        unsigned upper,
                                                                        unsigned char* to) {
  // Per 128-bit lane: the pairs of bytes 0-7 and 16-23, then of 8-15 and 24-31.
  const __m256i low = _mm256_unpacklo_epi8(first, second);
  const __m256i high = _mm256_unpackhi_epi8(first, second);
  // Each piece starts after every byte before it and one more for each upper-half one among
  // them, counted from the step's start, so that the four stores do not wait on each other.
  const std::uint64_t mask = upper;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   pack(_mm256_castsi256_si128(low), (mask << 4) & 0xFF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8 + __builtin_popcountll(mask & 0xFF)),
                   pack(_mm256_castsi256_si128(high), (mask >> 4) & 0xFF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 + __builtin_popcountll(mask & 0xFFFF)),
                   pack(_mm256_extracti128_si256(low, 1), (mask >> 12) & 0xFF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 24 + __builtin_popcountll(mask & 0xFFFFFF)),
                   pack(_mm256_extracti128_si256(high, 1), (mask >> 20) & 0xFF0));
  return to + 32 + __builtin_popcountll(mask);
}

// The step of 32 bytes v at p, some of them in the upper half (the mask upper), in vector
// registers where every one has a form of one or two bytes, else through putOne.
__attribute__((target("avx2,popcnt"))) inline unsigned char* writeStep(const Utf8ByteTable& table,
                                                                       const StepTables& tables,
                                                                       const unsigned char* p,
                                                                       __m256i v, unsigned upper,
                                                                       unsigned char* to) {
  __m256i first, second;
  const unsigned bit6 = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_slli_epi16(v, 1)));
  const __m256i offset = (upper & ~bit6) == 0 ? pick64(tables.letterOffsets,
                                                       _mm256_and_si256(v, _mm256_set1_epi8(0x3F)))
                                              : pick128(tables.offsets, v);
  if ((static_cast<unsigned>(_mm256_movemask_epi8(offset)) & upper) == 0) {
    // Letters of U+0400..U+047F alone: D0 or D1 by bit 6 of the offset, then 80 and its
    // low six bits.
    const __m256i block = _mm256_and_si256(_mm256_srli_epi16(offset, 6), _mm256_set1_epi8(1));
    first =
        _mm256_blendv_epi8(v, _mm256_add_epi8(_mm256_set1_epi8(static_cast<char>(0xD0)), block), v);
    second = _mm256_or_si256(_mm256_and_si256(offset, _mm256_set1_epi8(0x3F)),
                             _mm256_set1_epi8(static_cast<char>(0x80)));
  } else {
    const __m256i lead = pick128(tables.leads, v);
    const unsigned noPair = static_cast<unsigned>(_mm256_movemask_epi8(
                                _mm256_cmpeq_epi8(lead, _mm256_setzero_si256()))) &
                            upper;
    if (noPair != 0) {
      for (int k = 0; k < 32; ++k) to = putOne(table, p[k], to);
      return to;
    }
    first = _mm256_blendv_epi8(v, lead, v);
    second = pick128(tables.trails, v);
  }
  return storePairs(first, second, upper, to);
}

// The steps of 32 bytes from *from while 32 are left; a step of ASCII and two-byte forms in
// vector registers, any other through putOne. Stores at most 16 bytes past what it writes
// (within the room: a step of 32 bytes writes at most 96).
__attribute__((target("avx2,popcnt"))) unsigned char* writeUtf8Vector(const Utf8ByteTable& table,
                                                                      const unsigned char** from,
                                                                      const unsigned char* end,
                                                                      unsigned char* to) {
  const StepTables tables = loadStepTables(table);
  const unsigned char* p = *from;
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const unsigned upper = static_cast<unsigned>(_mm256_movemask_epi8(v));
    if (upper == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
      to += 32;
    } else {
      to = writeStep(table, tables, p, v, upper, to);
    }
    p += 32;
  }
  *from = p;
  return to;
}

// The constants of the loop below, kept in registers: without the empty asm the compiler
// builds some of them again in every step.
struct QuarterConstants {
  __m256i lowerEntries, upperEntries;  // letterQuarter() in two shuffle tables
  __m256i low5, bit5, belowC0, leadD0;
};

// The offsets of a 32-byte half's letters of C0..FF, 0x80 added: from their half's entry (32
// entries in two shuffle tables, by bits 0-4), 0x20 more in the half that lies above.
template <bool kRiseWhereBit5>
__attribute__((target("avx2"))) inline __m256i quarterOffsets(const QuarterConstants& c,
                                                              __m256i v) {
  const __m256i index = _mm256_and_si256(v, c.low5);
  const __m256i entry =
      _mm256_blendv_epi8(_mm256_shuffle_epi8(c.lowerEntries, index),
                         _mm256_shuffle_epi8(c.upperEntries, index), _mm256_slli_epi16(v, 3));
  const __m256i rise =
      kRiseWhereBit5 ? _mm256_and_si256(v, c.bit5) : _mm256_andnot_si256(v, c.bit5);
  return _mm256_add_epi8(entry, rise);
}

// A 32-byte half of ASCII and letters with their offsets (0x80 added: at least C0 where the
// form starts with D1): D0 or D1 by bit 6 of the offset, and 80 with its low six bits.
__attribute__((target("avx2,popcnt"))) inline unsigned char* storeLetters(const QuarterConstants& c,
                                                                          __m256i v, __m256i offset,
                                                                          unsigned upper,
                                                                          unsigned char* to) {
  const __m256i lead = _mm256_sub_epi8(c.leadD0, _mm256_cmpgt_epi8(offset, c.belowC0));
  return storePairs(_mm256_blendv_epi8(v, lead, v), _mm256_and_si256(offset, c.belowC0), upper, to);
}

// Ё and ё, their bytes and offsets (0x80 added) in every lane.
struct YoConstants {
  __m256i bytes[2];
  __m256i offsets[2];
};

// A 32-byte half with a byte of 80..BF, or next to one: as a half of letters where those
// bytes are Ё and ё, else through writeStep, or copied where it is ASCII.
template <bool kRiseWhereBit5>
__attribute__((target("avx2,popcnt"), always_inline)) inline unsigned char* writeOtherHalf(
    const Utf8ByteTable& table, const StepTables& tables, const QuarterConstants& c,
    const YoConstants& yo, const unsigned char* p, unsigned char* to) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const unsigned upper = static_cast<unsigned>(_mm256_movemask_epi8(v));
  if (upper == 0) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    return to + 32;
  }
  const __m256i yo0 = _mm256_cmpeq_epi8(v, yo.bytes[0]);
  const __m256i yo1 = _mm256_cmpeq_epi8(v, yo.bytes[1]);
  const __m256i taken = _mm256_or_si256(_mm256_cmpgt_epi8(v, c.belowC0), _mm256_or_si256(yo0, yo1));
  if (static_cast<unsigned>(_mm256_movemask_epi8(taken)) != 0xFFFFFFFFu)
    return writeStep(table, tables, p, v, upper, to);
  // A missing Ё or ё has the byte 0, and whatever the offset of an ASCII byte is, it is not
  // used.
  const __m256i offset = _mm256_blendv_epi8(
      _mm256_blendv_epi8(quarterOffsets<kRiseWhereBit5>(c, v), yo.offsets[0], yo0), yo.offsets[1],
      yo1);
  return storeLetters(c, v, offset, upper, to);
}

// writeUtf8Vector for a table with letterQuarterRise() != 0, 64 bytes a step: ASCII is
// copied, two halves of ASCII and C0..FF go through quarterOffsets and storeLetters, any
// others through writeOtherHalf. Stores at most 16 bytes past what it writes, as
// writeUtf8Vector.
template <bool kRiseWhereBit5>
__attribute__((target("avx2,popcnt"))) unsigned char* writeUtf8Quarter(const Utf8ByteTable& table,
                                                                       const unsigned char** from,
                                                                       const unsigned char* end,
                                                                       unsigned char* to) {
  const StepTables tables = loadStepTables(table);
  const unsigned char* const entries = table.letterQuarter().data();
  QuarterConstants c{
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries))),
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + 16))),
      _mm256_set1_epi8(0x1F),
      _mm256_set1_epi8(0x20),
      _mm256_set1_epi8(static_cast<char>(0xBF)),
      _mm256_set1_epi8(static_cast<char>(0xD0))};
  YoConstants yo{};
  for (int k = 0; k < 2; ++k) {
    const unsigned char b = table.yoBytes()[static_cast<std::size_t>(k)];
    yo.bytes[k] = _mm256_set1_epi8(static_cast<char>(b));
    yo.offsets[k] = _mm256_set1_epi8(
        static_cast<char>(0x80 | (b >= 0x80 ? table.blockOffsets()[b - 0x80u] : 0)));
  }
  const unsigned char* p = *from;
  const unsigned char* const stop = p + (static_cast<std::size_t>(end - p) & ~std::size_t{63});
  while (p != stop) {
    // The constants in registers again after writeOtherHalf, which needs many registers of
    // its own: the letters' loop then reads none of them from memory.
    __asm__(""
            : "+x"(c.lowerEntries), "+x"(c.upperEntries), "+x"(c.low5), "+x"(c.bit5),
              "+x"(c.belowC0), "+x"(c.leadD0));
    for (; p != stop; p += 64) {
      const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      const unsigned upper0 = static_cast<unsigned>(_mm256_movemask_epi8(v0));
      const unsigned upper1 = static_cast<unsigned>(_mm256_movemask_epi8(v1));
      if ((upper0 | upper1) == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), v1);
        to += 64;
        continue;
      }
      // As signed bytes ASCII and C0..FF lie above BF, and 80..BF below: a byte of 80..BF in
      // either half leaves the lesser of the two below.
      const __m256i lesser = _mm256_min_epi8(v0, v1);
      if (static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(lesser, c.belowC0))) !=
          0xFFFFFFFFu)
        break;
      to = storeLetters(c, v0, quarterOffsets<kRiseWhereBit5>(c, v0), upper0, to);
      to = storeLetters(c, v1, quarterOffsets<kRiseWhereBit5>(c, v1), upper1, to);
    }
    if (p == stop) break;
    to = writeOtherHalf<kRiseWhereBit5>(table, tables, c, yo, p, to);
    to = writeOtherHalf<kRiseWhereBit5>(table, tables, c, yo, p + 32, to);
    p += 64;
  }
  if (end - p >= 32) {
    to = writeOtherHalf<kRiseWhereBit5>(table, tables, c, yo, p, to);
    p += 32;
  }
  *from = p;
  return to;
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}
#endif  // GLIFON_X86_UTF8_WRITER

}  // namespace

unsigned char* writeUtf8(const Utf8ByteTable& table, const unsigned char* from, std::size_t count,
                         unsigned char* to) {
  const unsigned char* end = from + count;
  if (table.lowHalfIsAscii()) {
#if GLIFON_X86_UTF8_WRITER
    if (haveAvx2()) {
      if (table.letterQuarterRise() > 0) {
        to = writeUtf8Quarter<true>(table, &from, end, to);
      } else if (table.letterQuarterRise() < 0) {
        to = writeUtf8Quarter<false>(table, &from, end, to);
      } else {
        to = writeUtf8Vector(table, &from, end, to);
      }
    }
#endif
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (end - from >= 8) {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      if ((word & kHighBits) == 0) {
        std::memcpy(to, from, 8);
        from += 8;
        to += 8;
        continue;
      }
      // Letters and the blanks between them: no branch on the byte, every one through the
      // table.
      for (int k = 0; k < 8; ++k) to = putOne(table, from[k], to);
      from += 8;
    }
  }
  while (from != end) to = putOne(table, *from++, to);
  return to;
}

unsigned char* writeUtf8Plain(const Utf8ByteTable& table, const unsigned char* from,
                              std::size_t count, unsigned char* to) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = table.packed(from[i]);
    for (std::size_t k = 0; k < table.length(from[i]); ++k)
      *to++ = static_cast<unsigned char>(packed >> (8 * k));
  }
  return to;
}

}  // namespace glifon
