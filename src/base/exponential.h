#ifndef GLIFON_BASE_EXPONENTIAL_H_
#define GLIFON_BASE_EXPONENTIAL_H_

// e to the power x, worked out here in plain double arithmetic, so that every build of the
// program gives the second detector's confidences the same value for the same scores, and
// no build loads the math library for it (loading it took a tenth of a short run's time).
//
// The value is e^x rounded to the nearest double: the computation carries about 87 bits, so
// it can round the wrong way only where e^x lies within about 2^-34 of a unit in the last
// place from half-way between two doubles. Below about -745.13 the value is 0, above about
// 709.78 infinity; a NaN gives itself.

namespace glifon {

double exponential(double x);

}  // namespace glifon

#endif  // GLIFON_BASE_EXPONENTIAL_H_
