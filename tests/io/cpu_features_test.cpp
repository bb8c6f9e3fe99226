// The features the kernels are chosen by agree with the compiler's own check, both the C
// library's answer and the processor's.

#include "io/cpu_features.h"

#include <gtest/gtest.h>

namespace glifon {
namespace {

TEST(CpuFeatures, AgreeWithTheCompilersCheck) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  for (const CpuFeatures& features : {cpuFeatures(), cpuFeaturesFromProcessor()}) {
    EXPECT_EQ(features.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(features.popcnt, __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(features.avx2, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(features.bmi1, __builtin_cpu_supports("bmi") != 0);
  }
#else
  EXPECT_FALSE(cpuFeatures().avx2);
  EXPECT_FALSE(cpuFeatures().bmi1);
#endif
}

}  // namespace
}  // namespace glifon
