#include "io/utf8_cyrillic_run.h"

#include <cstdint>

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
// whether it is ASCII and characters of the block alone, each lead D0 or D1 followed by a
// continuation byte (a lead at the step's last byte has its own as the next step's first:
// carried is then 1).
struct StepShape {
  std::uint32_t leads;
  std::uint32_t continuations;
  std::uint32_t carried;
  bool ok;
};

__attribute__((target("avx2"))) inline StepShape shapeOf(__m256i v, std::uint32_t upper,
                                                         const unsigned char* p) {
  StepShape shape{};
  const std::uint32_t bit6 =
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_add_epi8(v, v)));
  shape.leads = upper & bit6;
  shape.continuations = upper & ~bit6;
  const std::uint32_t blockLeads = static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8(static_cast<char>(0xFE))),
                        _mm256_set1_epi8(static_cast<char>(0xD0)))));
  shape.carried = shape.leads >> 31;
  shape.ok = shape.leads == blockLeads && shape.continuations == (shape.leads << 1) &&
             (shape.carried == 0 || (p[32] & 0xC0) == 0x80);
  return shape;
}

__attribute__((target("avx2,popcnt"))) std::size_t measureRunVector(const unsigned char* from,
                                                                    std::size_t size,
                                                                    std::uint64_t* characters) {
  const unsigned char* p = from;
  const unsigned char* const end = from + size;
  std::uint64_t count = 0;
  while (end - p >= 33) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const std::uint32_t upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if (upper == 0) {
      p += 32;
      continue;
    }
    const StepShape shape = shapeOf(v, upper, p);
    if (!shape.ok) break;
    count += static_cast<std::uint64_t>(__builtin_popcount(shape.leads));
    p += 32 + shape.carried;
  }
  *characters += count;
  return static_cast<std::size_t>(p - from);
}

__attribute__((target("avx2,popcnt"))) std::size_t readRunVector(const CyrillicBlockBytes& bytes,
                                                                 const unsigned char* from,
                                                                 std::size_t size,
                                                                 unsigned char** to) {
  const TableShuffles block = loadTableShuffles(bytes.data());
  const unsigned char* p = from;
  const unsigned char* const end = from + size;
  unsigned char* o = *to;
  // 33 bytes at hand: a character may start at the step's last byte.
  while (end - p >= 33) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const std::uint32_t upper = static_cast<std::uint32_t>(_mm256_movemask_epi8(v));
    if (upper == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
      p += 32;
      o += 32;
      continue;
    }
    const StepShape shape = shapeOf(v, upper, p);
    if (!shape.ok) break;
    const std::uint32_t leads = shape.leads, continuations = shape.continuations,
                        carried = shape.carried;
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    // The character's offset from U+0400: bit 0 of the lead, then the continuation's low six.
    const __m256i index =
        _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(v, 6), _mm256_set1_epi8(0x40)),
                        _mm256_and_si256(next, _mm256_set1_epi8(0x3F)));
    const __m256i looked = pick128(block, index);
    const std::uint32_t lacking = static_cast<std::uint32_t>(_mm256_movemask_epi8(
                                      _mm256_cmpeq_epi8(looked, _mm256_setzero_si256()))) &
                                  leads;
    if (lacking != 0) break;
    const __m256i written = _mm256_blendv_epi8(v, looked, v);
    const std::uint32_t keep = ~continuations;
    o = storeKept16(_mm256_castsi256_si128(written), keep & 0xFFFF, o);
    o = storeKept16(_mm256_extracti128_si256(written, 1), keep >> 16, o);
    p += 32 + carried;
  }
  *to = o;
  return static_cast<std::size_t>(p - from);
}

bool haveAvx2() {
  static const bool yes = cpuFeatures().avx2 && cpuFeatures().popcnt;
  return yes;
}

}  // namespace

std::size_t readCyrillicRun(const CyrillicBlockBytes& bytes, const unsigned char* from,
                            std::size_t size, unsigned char** to) {
  return haveAvx2() ? readRunVector(bytes, from, size, to) : 0;
}

std::size_t measureCyrillicRun(const unsigned char* from, std::size_t size,
                               std::uint64_t* characters) {
  return haveAvx2() ? measureRunVector(from, size, characters) : 0;
}

bool cyrillicRunsAreVectorised() { return haveAvx2(); }

#else

std::size_t readCyrillicRun(const CyrillicBlockBytes&, const unsigned char*, std::size_t,
                            unsigned char**) {
  return 0;
}

std::size_t measureCyrillicRun(const unsigned char*, std::size_t, std::uint64_t*) { return 0; }

bool cyrillicRunsAreVectorised() { return false; }

#endif  // GLIFON_X86_CYRILLIC_RUN

}  // namespace glifon
