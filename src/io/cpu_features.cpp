#include "io/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GLIFON_X86_CPUID 1
#include <cpuid.h>
#if defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header's inline functions return C's _Bool, which GCC takes in C++ and Clang does not.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool
#define GLIFON_BOOL_FOR_X86_H 1
#endif
#include <sys/platform/x86.h>
#if defined(GLIFON_BOOL_FOR_X86_H)
#undef _Bool
#undef GLIFON_BOOL_FOR_X86_H
#endif
#define GLIFON_CPU_FEATURES_FROM_LIBC 1
#endif
#endif
#else
#define GLIFON_X86_CPUID 0
#endif

namespace glifon {

CpuFeatures cpuFeaturesFromProcessor() {
  CpuFeatures features;
#if GLIFON_X86_CPUID
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return features;
  features.ssse3 = (c & bit_SSSE3) != 0;
  features.popcnt = (c & bit_POPCNT) != 0;
  unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
  if (__get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) == 0) return features;
  features.bmi1 = (b7 & bit_BMI) != 0;
  // AVX2 needs the system to save the YMM registers: OSXSAVE set, and XCR0's SSE and AVX bits.
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return features;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return features;
  features.avx2 = (b7 & bit_AVX2) != 0;
#endif
  return features;
}

namespace {

CpuFeatures findCpuFeatures() {
#if defined(GLIFON_CPU_FEATURES_FROM_LIBC)
  // "Active": present, and usable as the system is set up (AVX2's registers saved).
  CpuFeatures features;
  features.ssse3 = CPU_FEATURE_ACTIVE(SSSE3);
  features.popcnt = CPU_FEATURE_ACTIVE(POPCNT);
  features.avx2 = CPU_FEATURE_ACTIVE(AVX2);
  features.bmi1 = CPU_FEATURE_ACTIVE(BMI1);
  return features;
#else
  return cpuFeaturesFromProcessor();
#endif
}

}  // namespace

const CpuFeatures& cpuFeatures() {
  static const CpuFeatures features = findCpuFeatures();
  return features;
}

}  // namespace glifon
