#include "io/utf8_writer.h"

#include <cstring>

#include "io/utf8.h"

namespace glifon {

Utf8ByteTable::Utf8ByteTable(const std::array<char32_t, 256>& codePoints) {
  for (int b = 0; b < 256; ++b) {
    char32_t c = codePoints[static_cast<std::size_t>(b)];
    if (c > 0xFFFF) c = kReplacementCharacter;
    unsigned char bytes[kMaxUtf8Length] = {};
    const std::size_t size = encodeUtf8(c, bytes);  // surrogates become U+FFFD here
    packed_[static_cast<std::size_t>(b)] =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(size) << 24);
    if (b < 0x80 && c != static_cast<char32_t>(b)) lowHalfIsAscii_ = false;
  }
}

namespace {

// One byte's UTF-8 form with one 4-byte store; the byte after the form is garbage that the
// next store overwrites (or that lies in the slack).
inline unsigned char* putOne(const Utf8ByteTable& table, unsigned char b, unsigned char* to) {
  const std::uint32_t packed = table.packed(b);
  // The stored bytes, first one first, whatever the machine's byte order.
  const unsigned char bytes[4] = {static_cast<unsigned char>(packed),
                                  static_cast<unsigned char>(packed >> 8),
                                  static_cast<unsigned char>(packed >> 16), 0};
  std::memcpy(to, bytes, 4);
  return to + (packed >> 24);
}

}  // namespace

unsigned char* writeUtf8(const Utf8ByteTable& table, const unsigned char* from, std::size_t count,
                         unsigned char* to) {
  const unsigned char* end = from + count;
  if (table.lowHalfIsAscii()) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (end - from >= 8) {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      if ((word & kHighBits) == 0) {
        std::memcpy(to, from, 8);
        from += 8;
        to += 8;
        continue;
      }
      // Letters and the blanks between them: no branch on the byte, every one through the
      // table.
      for (int k = 0; k < 8; ++k) to = putOne(table, from[k], to);
      from += 8;
    }
  }
  while (from != end) to = putOne(table, *from++, to);
  return to;
}

unsigned char* writeUtf8Plain(const Utf8ByteTable& table, const unsigned char* from,
                              std::size_t count, unsigned char* to) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t packed = table.packed(from[i]);
    for (std::size_t k = 0; k < table.length(from[i]); ++k)
      *to++ = static_cast<unsigned char>(packed >> (8 * k));
  }
  return to;
}

}  // namespace glifon
