#ifndef GLIFON_BASE_ASCII_H_
#define GLIFON_BASE_ASCII_H_

// The two bytes the line-end rule and the transfile's lines are made of.

namespace glifon {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

}  // namespace glifon

#endif  // GLIFON_BASE_ASCII_H_
