#ifndef GLIFON_PLATFORM_TERMINAL_H_
#define GLIFON_PLATFORM_TERMINAL_H_

// Whether a person is likely at the other end of a standard stream: it is a terminal (a
// console on the systems that have one).

namespace glifon {

bool standardInputIsTerminal();
bool standardErrorIsTerminal();

}  // namespace glifon

#endif  // GLIFON_PLATFORM_TERMINAL_H_
