// The exponential the second detector's confidences are made with: the nearest double to e^x,
// the same in every build, and within a unit in the last place of the C library's exp.

#include "base/exponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace glifon {
namespace {

// Equal bits ask for more than ==: +0.0 and -0.0 differ here. Copying with memcpy is defined by
// the language, where reading through a cast pointer is not.
std::uint64_t bitsOf(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// How many doubles lie between a and b (both finite and not negative).
std::uint64_t unitsApart(double a, double b) {
  // For such doubles the bit patterns, read as integers, grow with the value, and neighbours
  // differ by one, also across the step from subnormal to normal. So 1.0 (0x3FF0000000000000) and
  // the double just below it (0x3FEFFFFFFFFFFFFF) are 1 apart. A set sign bit would give a huge
  // distance.
  const std::uint64_t x = bitsOf(a);
  const std::uint64_t y = bitsOf(b);
  return x > y ? x - y : y - x;
}

// e^x rounded to the nearest double, worked out to 70 digits elsewhere: every build must give
// these bits.
struct Case {
  double x;
  double want;
};
// Hexadecimal literals state each double exactly. The rows near zero sit at the rounding limits:
// -2^-54 gives a value just above the midpoint of 1 - 2^-53 and 1, so 1.0 is wanted, while -2^-53
// gives 1 - 2^-53. Two neighbouring arguments, ending in 3051p+9 and 3052p+9, part the smallest
// subnormal from zero.
constexpr Case kRounded[] = {
    {0x0.0p+0, 0x1.0000000000000p+0},
    {-0x0p+0, 0x1.0000000000000p+0},
    {-0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
    {-0x0.0000000000001p-1022, 0x1.0000000000000p+0},
    {-0x1.0000000000000p-54, 0x1.0000000000000p+0},
    {-0x1.0000000000000p-53, 0x1.fffffffffffffp-1},
    {-0x1.8000000000000p-53, 0x1.fffffffffffffp-1},
    {-0x1.70ef54646d497p-57, 0x1.0000000000000p+0},
    {-0x1.b7cdfd9d7bdbbp-34, 0x1.ffffffff24190p-1},
    {-0x1.4f8b588e368f1p-17, 0x1.fffeb07515653p-1},
    {-0x1.0624dd2f1a9fcp-10, 0x1.ff7cfe56f1a9ep-1},
    {-0x1.61e4f765fd8aep-8, 0x1.fd3e1e6951bebp-1},
    {-0x1.0000000000000p-2, 0x1.8ebef9eac820bp-1},
    {-0x1.0000000000000p-1, 0x1.368b2fc6f960ap-1},
    {-0x1.62e42fefa39efp-1, 0x1.0000000000000p-1},
    {-0x1.0000000000000p+0, 0x1.78b56362cef38p-2},
    {-0x1.4000000000000p+1, 0x1.50385c094f425p-4},
    {-0x1.c000000000000p+2, 0x1.de16b9c24a98fp-11},
    {-0x1.4000000000000p+3, 0x1.7cd79b5647c9bp-15},
    {-0x1.7c00000000000p+4, 0x1.aa610a1c7025ep-35},
    {-0x1.9000000000000p+5, 0x1.d257d547e083fp-73},
    {-0x1.9000000000000p+6, 0x1.a8c1f14e2af5dp-145},
    {-0x1.4d4cccccccccdp+8, 0x1.1bffc932ffe0dp-481},
    {-0x1.f400000000000p+8, 0x1.9265e78d4438dp-722},
    {-0x1.5e00000000000p+9, 0x1.14f2b0fb9307fp-1010},
    {-0x1.6232bdd7abcd2p+9, 0x1.000000000007cp-1022},
    {-0x1.6233333333333p+9, 0x0.ff15b469edf89p-1022},
    {-0x1.6280000000000p+9, 0x0.8bfe55de02338p-1022},
    {-0x1.6340000000000p+9, 0x0.1f3c9d0fbe022p-1022},
    {-0x1.6800000000000p+9, 0x0.0000993b4dc95p-1022},
    {-0x1.6d20000000000p+9, 0x0.0000000163111p-1022},
    {-0x1.7200000000000p+9, 0x0.0000000000055p-1022},
    {-0x1.7400000000000p+9, 0x0.0000000000002p-1022},
    {-0x1.7480000000000p+9, 0x0.0000000000001p-1022},
    {-0x1.74910d52d3051p+9, 0x0.0000000000001p-1022},
    {-0x1.74910d52d3052p+9, 0x0.0p+0},
    {-0x1.749999999999ap+9, 0x0.0p+0},
    {0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
    {0x1.0000000000000p-1, 0x1.a61298e1e069cp+0},
    {0x1.0000000000000p+0, 0x1.5bf0a8b145769p+1},
    {0x1.4000000000000p+3, 0x1.5829dcf950560p+14},
    {0x1.9000000000000p+6, 0x1.3494a9b171bf5p+144},
    {0x1.5e00000000000p+9, 0x1.d945df4f8ec8ep+1009},
    {0x1.62d999999999ap+9, 0x1.d75ae7a50ee14p+1023},
    {0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},
    {-0x1.d009bda74d0b3p+2, 0x1.741d570f0aa5cp-11},
    {-0x1.a750c7f3e7f26p+4, 0x1.c72e6214d55ccp-39},
    {-0x1.ac3c860651c45p+3, 0x1.9df1e67ae84a3p-20},
    {-0x1.fab9b2f09cb31p+2, 0x1.7dfa04d2d3f23p-12},
    {-0x1.394a317241490p+4, 0x1.aee18dfc47499p-29},
    {-0x1.3c2ea44ea34f6p+4, 0x1.679fb218a2a96p-29},
    {-0x1.330deed7a3473p+4, 0x1.3e1c21db87de4p-28},
    {-0x1.2554f846f2b0dp+4, 0x1.76fe25d345cd9p-27},
    {-0x1.52994a1f60fdap+3, 0x1.a9f302b44e9b7p-16},
    {-0x1.44dd7d8fe09b8p+3, 0x1.47207358a6a3dp-15},
    {-0x1.bacda2b970a3bp+4, 0x1.0d4f3064d3dd1p-40},
    {-0x1.9f47e41389753p+3, 0x1.3645894cf2d4dp-19},
    {-0x1.afe29a2cfede9p+4, 0x1.0a6ceddc7adcdp-39},
    {-0x1.f7ca9f1df2522p+4, 0x1.7d11946f454c8p-46},
    {-0x1.151a425eaf956p+5, 0x1.050cf972429f6p-50},
    {-0x1.2e16cec071770p+5, 0x1.6fa6d16a48a50p-55},
    {-0x1.2c3bec1b0b647p+3, 0x1.612924b1fd45fp-14},
    {-0x1.2fde2960093eap+3, 0x1.3b4036eef4a39p-14},
    {-0x1.d649d78d3e2bcp+4, 0x1.82a24a789f94dp-43},
    {-0x1.7058fe789e8bap+4, 0x1.b99f41910130fp-34},
    {-0x1.02649921aea39p+3, 0x1.4669bcbac73efp-12},
    {-0x1.b1aace575742fp+4, 0x1.dcb058ac4b6e1p-40},
    {-0x1.1770a8a63e797p+5, 0x1.85d0dc5b2b879p-51},
    {-0x1.0b739fa3bf22ep+5, 0x1.b42065c20b763p-49},
};

// Compares bits, so an error in the last place fails. EXPECT lets the loop go on and report each
// row that differs, with its argument in exact hexadecimal.
TEST(Exponential, IsTheNearestDouble) {
  for (const Case& c : kRounded) {
    EXPECT_EQ(bitsOf(exponential(c.x)), bitsOf(c.want)) << std::hexfloat << c.x;
  }
}

// The last nonzero result is near x = -745.13 and the last finite one near 709.783, so -746 must
// already give 0 and 709.79 infinity.
TEST(Exponential, EdgesAndOutsideTheRange) {
  const double infinity = std::numeric_limits<double>::infinity();
  EXPECT_EQ(exponential(-infinity), 0.0);
  EXPECT_EQ(exponential(infinity), infinity);
  EXPECT_EQ(exponential(-746), 0.0);
  EXPECT_EQ(exponential(-1e300), 0.0);
  EXPECT_EQ(exponential(709.79), infinity);
  EXPECT_EQ(exponential(1e300), infinity);
  // A NaN is unequal to itself, so EXPECT_EQ could not check this one.
  EXPECT_TRUE(std::isnan(exponential(std::nan(""))));
}

// Gathers about 654,000 arguments, none above zero, so that a right result lies from 0 to 1, as
// unitsApart needs.
std::vector<double> arguments() {
  std::vector<double> xs;
  // The detector's: a score's distance below the best one over the scale, mostly a few units.
  for (double x = -60; x <= 0; x += 0.0013) xs.push_back(x);
  // The fixed seed repeats the same engine output in every run, so a failure can be met again.
  std::mt19937_64 random(18);
  std::uniform_real_distribution<double> whole(-745.2, 0.0);
  // Results below 2^-1022, about e^-708.396, are subnormal and carry fewer bits, so they get
  // samples of their own; the upper end reaches just over that border.
  std::uniform_real_distribution<double> subnormal(-745.2, -708.3);
  // The magnitude goes from 2^-1074, the smallest subnormal, to 2^9.55, about 750, where the
  // result has already become zero.
  std::uniform_real_distribution<double> exponent(-1074.0, 9.55);
  for (int i = 0; i < 200000; ++i) {
    xs.push_back(whole(random));
    xs.push_back(subnormal(random));
    xs.push_back(-std::exp2(exponent(random)));  // tiny to huge magnitudes
  }
  // Every bit pattern near a few places where the rounding is tight.
  for (const double centre : {-1.0, -0.5 * std::log(2.0), -708.3964185322641, -745.0}) {
    double x = centre;
    // Goes 1000 doubles towards zero first, so that the 2000 taken on the way back have the centre
    // as number 1001.
    for (int i = 0; i < 1000; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 2000; ++i, x = std::nextafter(x, -1000.0)) xs.push_back(x);
  }
  return xs;
}

TEST(Exponential, IsWithinAUnitOfTheLibrarysExp) {
  std::size_t same = 0;
  const std::vector<double> xs = arguments();
  for (const double x : xs) {
    const double got = exponential(x);
    const double want = std::exp(x);
    // ASSERT stops at the first argument that fails, where EXPECT could print hundreds of
    // thousands of lines. One unit is allowed because the library may round to the other
    // neighbour.
    ASSERT_LE(unitsApart(got, want), 1u) << std::hexfloat << x << " " << got << " " << want;
    if (bitsOf(got) == bitsOf(want)) ++same;
  }
  std::printf("exponential: %zu of %zu the library's exp bit for bit\n", same, xs.size());
}

}  // namespace
}  // namespace glifon
