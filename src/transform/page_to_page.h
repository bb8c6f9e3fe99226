#ifndef GLIFON_TRANSFORM_PAGE_TO_PAGE_H_
#define GLIFON_TRANSFORM_PAGE_TO_PAGE_H_

// 8-bit text read through a standard table and written in another 8-bit page, a block at a
// time: text named as Windows-1251 written as cp866, say. Each byte is one character, so the
// whole conversion is worked out once a byte value, up front: the byte the target page has for
// the character, else its nearest signs or '?' (sign_fallback.h), counted for the warning line.
//
// The loop copies ASCII eight bytes at a time and writes every other byte's form with one
// 4-byte store; blocks may be cut anywhere, as no character spans two bytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tables/standard_tables.h"
#include "transform/page_encoder.h"
#include "transform/sign_fallback.h"

namespace glifon {

class PageToPage {
 public:
  PageToPage(StandardPage from, const PageEncoder& to);

  // Writes the block in the target page into out, which has room for conversionRoom(size)
  // bytes, and returns the end of what it wrote.
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out);
  // The same one byte at a time, with no store past what it writes: the plain form the fast
  // one is checked against. A converter is driven by one of the two.
  unsigned char* convertPlain(const unsigned char* data, std::size_t size, unsigned char* out);

  const ReplacementCounter& counter() const { return counter_; }

  // The bytes written for byte b in the low three bytes, first one lowest, their count in bits
  // 24..30, and bit 31 set when the target lacks b's character.
  std::uint32_t packed(unsigned char b) const { return packed_[b]; }

 private:
  static constexpr std::uint32_t kLacking = 0x80000000u;

  std::array<std::uint32_t, 256> packed_{};
  bool lowHalfIsAscii_ = true;
  ReplacementCounter counter_;
};

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_PAGE_TO_PAGE_H_
