#include "io/utf8_cyrillic_run.h"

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

__attribute__((target("avx2,popcnt"))) std::size_t measureRunVector(const unsigned char* from,
                                                                    std::size_t size,
                                                                    std::uint64_t* characters) {
  const __m256i leadMask = _mm256_set1_epi8(static_cast<char>(0xFE));
  const __m256i leadBlock = _mm256_set1_epi8(static_cast<char>(0xD0));
  const unsigned char* p = from;
  const unsigned char* const end = from + size;
  std::uint64_t count = 0;
  std::uint32_t carried = 0;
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

// Steps of 32 bytes at a fixed stride: a character whose lead is a step's last byte is read
// whole in that step (its continuation byte is looked at through the load one byte on) and
// its continuation is dropped from the next step, which checks it. Counts the LFs of the run
// into *lineFeeds when that is not null.
template <bool kCountLines>
__attribute__((target("avx2,popcnt"))) inline std::size_t readRunSteps(
    const CyrillicBlockBytes& bytes, const unsigned char* from, std::size_t size,
    unsigned char** to, std::uint64_t* lineFeeds) {
  // The table from U+0410 on, U+0400..U+040F at its end: А..я, most of a Russian text, are
  // its first 64 entries.
  unsigned char rotated[128];
  std::memcpy(rotated, bytes.data() + 16, 112);
  std::memcpy(rotated + 112, bytes.data(), 16);
  const TableShuffles block = loadTableShuffles(rotated);
  __m256i lf = _mm256_set1_epi8('\n');
  __m256i leadMask = _mm256_set1_epi8(static_cast<char>(0xFE));
  __m256i leadBlock = _mm256_set1_epi8(static_cast<char>(0xD0));
  __m256i bit0 = _mm256_set1_epi8(0x40);
  __m256i low6 = _mm256_set1_epi8(0x3F);
  __m256i first = _mm256_set1_epi8(0x10);
  __m256i beyondAt = _mm256_set1_epi8(0x40);
  // Kept in registers, not made again in every step.
  __asm__(""
          : "+x"(lf), "+x"(leadMask), "+x"(leadBlock), "+x"(bit0), "+x"(low6), "+x"(first),
            "+x"(beyondAt));
  const unsigned char* p = from;
  const unsigned char* const end = from + size;
  unsigned char* o = *to;
  std::uint64_t lines = 0;
  // Whether the last step ended with a lead: the first byte of this one is its continuation.
  std::uint32_t carried = 0;
  // 33 bytes at hand: a character may start at the step's last byte.
  while (end - p >= 33) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const std::uint32_t upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if ((upper | carried) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
      if (kCountLines) {
        lines += static_cast<std::uint64_t>(__builtin_popcount(
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)))));
      }
      p += 32;
      o += 32;
      continue;
    }
    const StepShape shape = shapeOf(v, upper, carried, leadMask, leadBlock);
    const std::uint32_t leads = shape.leads;
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    // The character's offset from U+0410 (bit 0 of the lead, then the continuation's low
    // six, less 0x10): 00..3F for А..я, F0..FF and 40..6F for the rest of the block.
    const __m256i index =
        _mm256_sub_epi8(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 6), bit0),
                                        _mm256_and_si256(next, low6)),
                        first);
    const std::uint32_t beyond =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_adds_epu8(index, beyondAt)));
    const __m256i looked = (beyond & leads) == 0 ? pick64(block, index) : pick128(block, index);
    const std::uint32_t lacking = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(looked, _mm256_setzero_si256())));
    // Every character one the page has.
    if (!shape.ok || (lacking & leads) != 0) break;
    if (kCountLines) {
      lines += static_cast<std::uint64_t>(__builtin_popcount(
          static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)))));
    }
    const __m256i written = _mm256_blendv_epi8(v, looked, v);
    o = storeKept32(written, ~shape.continuations, o);
    carried = leads >> 31;
    p += 32;
  }
  // The last step's last character, its byte written: taken back if it is not whole.
  if (carried != 0 && !endCarried(p)) --o;
  *to = o;
  if (kCountLines) *lineFeeds += lines;
  return static_cast<std::size_t>(p - from);
}

__attribute__((target("avx2,popcnt"))) std::size_t readRunVector(const CyrillicBlockBytes& bytes,
                                                                 const unsigned char* from,
                                                                 std::size_t size,
                                                                 unsigned char** to,
                                                                 std::uint64_t* lineFeeds) {
  return lineFeeds != nullptr ? readRunSteps<true>(bytes, from, size, to, lineFeeds)
                              : readRunSteps<false>(bytes, from, size, to, nullptr);
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}

}  // namespace

std::size_t readCyrillicRun(const CyrillicBlockBytes& bytes, const unsigned char* from,
                            std::size_t size, unsigned char** to, std::uint64_t* lineFeeds) {
  return haveAvx2() ? readRunVector(bytes, from, size, to, lineFeeds) : 0;
}

std::size_t measureCyrillicRun(const unsigned char* from, std::size_t size,
                               std::uint64_t* characters) {
  return haveAvx2() ? measureRunVector(from, size, characters) : 0;
}

bool cyrillicRunsAreVectorised() { return haveAvx2(); }

#else

std::size_t readCyrillicRun(const CyrillicBlockBytes&, const unsigned char*, std::size_t,
                            unsigned char**, std::uint64_t*) {
  return 0;
}

std::size_t measureCyrillicRun(const unsigned char*, std::size_t, std::uint64_t*) { return 0; }

bool cyrillicRunsAreVectorised() { return false; }

#endif  // GLIFON_X86_CYRILLIC_RUN

}  // namespace glifon
