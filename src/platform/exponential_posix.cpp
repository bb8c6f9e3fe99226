#include <dlfcn.h>

#include <cstring>
#include <limits>

#include "platform/exponential.h"

namespace glifon {
namespace {

using Function = double (*)(double);

// The math library's exp: by name in the library, or, where the C library holds the math
// functions itself, among the functions already loaded.
Function findExp() {
  void* found = nullptr;
  if (void* library = dlopen("libm.so.6", RTLD_LAZY | RTLD_LOCAL)) found = dlsym(library, "exp");
  if (found == nullptr) found = dlsym(RTLD_DEFAULT, "exp");
  if (found == nullptr) return computedExponential;
  Function function;
  static_assert(sizeof function == sizeof found, "a function pointer must fit a data pointer");
  std::memcpy(&function, &found, sizeof function);
  return function;
}

}  // namespace

double exponential(double x) {
  static const Function exp = findExp();
  return exp(x);
}

double computedExponential(double x) {
  if (x != x) return x;
  if (x > 709.8) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0;
  // x = k ln 2 + r with |r| <= ln 2 / 2; ln 2 in two parts, so that k ln 2 is exact.
  const double ln2High = 6.93147180369123816490e-01;
  const double ln2Low = 1.90821492927058770002e-10;
  const double k =
      static_cast<double>(static_cast<long>(x * 1.44269504088896340736 + (x < 0 ? -0.5 : 0.5)));
  const double r = (x - k * ln2High) - k * ln2Low;
  // e^r to about a unit in the last place: its series to the 14th power, summed from the
  // smallest term up (1 + r(1 + r/2(1 + r/3(...)))).
  double sum = 1;
  for (int n = 14; n >= 1; --n) sum = 1 + sum * r / n;
  // Times 2^k, a step at a time, so that a result far below 1 passes through the subnormals.
  for (long n = static_cast<long>(k); n > 0; --n) sum *= 2;
  for (long n = static_cast<long>(k); n < 0; ++n) sum *= 0.5;
  return sum;
}

}  // namespace glifon
