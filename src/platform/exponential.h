#ifndef GLIFON_PLATFORM_EXPONENTIAL_H_
#define GLIFON_PLATFORM_EXPONENTIAL_H_

// e to the power x, as the C library's exp computes it.
//
// The POSIX build does not link the math library for it: the second detector is its one
// user, and loading that library took a tenth of a short run's time in every run. So the
// function is looked up in the library when it is first asked for, and the value is the one
// exp gives, bit for bit. Only on a system without the library is it worked out here
// (computedExponential), to within a unit or two of the last place. The other builds call
// exp itself.

namespace glifon {

double exponential(double x);

// e to the power x from a series: the POSIX build's stand-in for a missing exp.
double computedExponential(double x);

}  // namespace glifon

#endif  // GLIFON_PLATFORM_EXPONENTIAL_H_
