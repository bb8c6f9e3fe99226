// The exponential the second detector's confidences are made with: exp's own value, bit for
// bit, though the program does not link the math library; and the stand-in for a system
// without one close to it.

#include "platform/exponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace glifon {
namespace {

std::vector<double> arguments() {
  std::vector<double> xs = {0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 0.5, -0.5, 709.7, -745.1};
  for (double x = -60; x <= 5; x += 0.0137) xs.push_back(x);
  std::mt19937_64 random(18);
  std::uniform_real_distribution<double> wide(-745.0, 709.0);
  for (int i = 0; i < 20000; ++i) xs.push_back(wide(random));
  return xs;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Exponential, IsTheMathLibrarysExpBitForBit) {
  for (const double x : arguments()) ASSERT_TRUE(sameBits(exponential(x), std::exp(x))) << x;
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(exponential(infinity), infinity);
  EXPECT_EQ(exponential(-infinity), 0.0);
  EXPECT_TRUE(std::isnan(exponential(std::nan(""))));
}

TEST(Exponential, StandInIsWithinTwoUnitsInTheLastPlace) {
  for (const double x : arguments()) {
    const double want = std::exp(x);
    const double got = computedExponential(x);
    if (want < std::numeric_limits<double>::min()) {
      // A subnormal result has fewer places: within two of its smallest unit.
      EXPECT_NEAR(got, want, 2 * std::numeric_limits<double>::denorm_min()) << x;
    } else {
      EXPECT_NEAR(got, want, 2 * (std::nextafter(want, 2 * want + 1) - want)) << x;
    }
  }
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(computedExponential(infinity), infinity);
  EXPECT_EQ(computedExponential(-infinity), 0.0);
  EXPECT_EQ(computedExponential(1000), infinity);
  EXPECT_EQ(computedExponential(-1000), 0.0);
  EXPECT_TRUE(std::isnan(computedExponential(std::nan(""))));
}

}  // namespace
}  // namespace glifon
