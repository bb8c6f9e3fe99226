/*
 * Hands x straight to std::exp, with no lookup or fallback.
 */
#include <cmath>

#include "platform/exponential.h"

namespace glifon {

double exponential(double x) { return std::exp(x); }

}  // namespace glifon
