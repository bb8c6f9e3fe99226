#include "base/exponential.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// x = (64 k + j) ln 2 / 64 + r with |r| <= ln 2 / 128, so that
//
//   e^x = 2^k * 2^(j/64) * e^r,
//
// 2^(j/64) from a table of 64 values in two parts each (hi + lo, 106 bits), and e^r - 1 from
// its series, the first three terms in two-part arithmetic and the rest in plain doubles (the
// rest is below 2^-34, so their rounding costs about 2^-87). The sum in two parts is then
// rounded once, to the result's last place (a multiple of the smallest subnormal where the
// result is that small), by integer arithmetic.
//
// The two-part sums and products (Knuth's two-sum, Dekker's product with Veltkamp's split)
// need every operation rounded to a double by itself: this file is compiled without
// contraction into fused multiply-adds.

namespace glifon {
namespace {

struct Pair {
  double hi;
  double lo;
};

// a + b exactly, as hi + lo.
Pair twoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  const double e = (a - (s - bb)) + (b - bb);
  return {s, e};
}

Pair split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

// a * b exactly, as hi + lo (for products far from overflow and underflow).
Pair twoProduct(double a, double b) {
  const double p = a * b;
  const Pair x = split(a);
  const Pair y = split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

Pair add(Pair a, Pair b) {
  const Pair s = twoSum(a.hi, b.hi);
  const Pair t = twoSum(a.lo, b.lo);
  Pair u = twoSum(s.hi, s.lo + t.hi);
  u = twoSum(u.hi, u.lo + t.lo);
  return u;
}

Pair multiply(Pair a, Pair b) {
  const Pair p = twoProduct(a.hi, b.hi);
  return twoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

double powerOfTwo(int k) {  // -1022 <= k <= 1023
  const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// ln 2 / 64 in three parts; the first two have 36 significant bits, so that n times either
// is exact for |n| < 2^17.
constexpr double kLn2By64High = 0x1.62e42fefa0000p-7;
constexpr double kLn2By64Middle = 0x1.cf79abc9e0000p-46;
constexpr double kLn2By64Low = 0x1.d9cc01f97b57ap-85;
constexpr double k64ByLn2 = 0x1.71547652b82fep+6;

// 2^(j/64), j = 0..63, to 106 bits.
constexpr Pair kPowers[64] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

}  // namespace

double exponential(double x) {
  if (x != x) return x;
  if (x > 710) return x * 0x1p1023;  // infinity
  if (x < -746) return 0;

  // n = round(x * 64 / ln 2), away from zero at a half; |n| < 2^17.
  const double z = x * k64ByLn2;
  const std::int64_t n = static_cast<std::int64_t>(z < 0 ? z - 0.5 : z + 0.5);
  const int j = static_cast<int>(n & 63);
  const int k = static_cast<int>((n - j) / 64);
  const double nd = static_cast<double>(n);

  // r = x - n ln 2 / 64 as rh + rl: x - n * high is exact (the two are within a factor of
  // two of each other unless n is 0).
  const double r1 = x - nd * kLn2By64High;
  const Pair r2 = twoSum(r1, -(nd * kLn2By64Middle));
  const Pair r = twoSum(r2.hi, r2.lo - nd * kLn2By64Low);

  // e^r - 1 = r + r^2/2 + r^3/6 + r^4 (1/24 + r/120 + ... + r^7/11!).
  const double rh = r.hi;
  double tail = 0x1.ae64567f544e4p-26;  // 1/11!
  tail = 0x1.27e4fb7789f5cp-22 + rh * tail;
  tail = 0x1.71de3a556c734p-19 + rh * tail;
  tail = 0x1.a01a01a01a01ap-16 + rh * tail;
  tail = 0x1.a01a01a01a01ap-13 + rh * tail;
  tail = 0x1.6c16c16c16c17p-10 + rh * tail;
  tail = 0x1.1111111111111p-7 + rh * tail;
  tail = 0x1.5555555555555p-5 + rh * tail;  // 1/24
  const double r4 = (rh * rh) * (rh * rh);
  const Pair square = multiply(r, r);
  const Pair cube = multiply(square, r);
  const Pair sixth = {0x1.5555555555555p-3, 0x1.5555555555555p-57};
  Pair series = twoSum(r4 * tail, 0);
  series = add(series, multiply(cube, sixth));
  series = add(series, {square.hi * 0.5, square.lo * 0.5});
  series = add(series, r);

  // s = 2^(j/64) e^r, in [2^(-1/128), 2^(127/128)).
  const Pair power = kPowers[j];
  const Pair s = add(power, multiply(power, series));

  // The result's unit in the last place is 2^u: 2^(k-52) for s from 1 up, 2^(k-53) below,
  // and never less than the smallest subnormal. In units of 2^u, s 2^k is high + low, high
  // below 2^53 and a whole number unless the result is subnormal; the rounding to a whole
  // number of units is decided by comparing what is left with a half, so the result is not
  // rounded twice where doubles are added in a wider type.
  const bool belowOne = s.hi < 1 || (s.hi == 1 && s.lo < 0);
  const int u = std::max(k - 52 - (belowOne ? 1 : 0), -1074);
  const double scale = powerOfTwo(k - u);
  const double high = s.hi * scale;
  const double low = s.lo * scale;
  std::int64_t units = static_cast<std::int64_t>(high);
  const double rest = (high - static_cast<double>(units)) + low;
  if (rest > 0.5 || (rest == 0.5 && (units & 1) != 0)) {
    ++units;
  } else if (rest < -0.5 || (rest == -0.5 && (units & 1) != 0)) {
    --units;
  }
  // units 2^u is a double (or beyond the largest), so these products are exact.
  const double value = static_cast<double>(units);
  if (u < -1022) return value * powerOfTwo(u + 64) * 0x1p-64;
  return value * powerOfTwo(u);
}

}  // namespace glifon
