/*
 * Turns 8-bit text into another 8-bit page with a table the constructor fills, one packed form for
 * each byte value. Both convert and convertPlain only look forms up, write them and tell the
 * counter which bytes passed and which were replaced. The counter lives on from block to block.
 */
#include "transform/page_to_page.h"

#include <cstring>

namespace glifon {

PageToPage::PageToPage(StandardPage from, const PageEncoder& to) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = unicodeOf(from, static_cast<unsigned char>(b));
    unsigned char bytes[kMaxFallbackBytes] = {};
    std::size_t size = 1;
    std::uint32_t lacking = 0;
    const int own = to.byteOf(c);
    if (own >= 0) {
      bytes[0] = static_cast<unsigned char>(own);
    } else {
      size = to.writeFallback(c, bytes);
      lacking = kLacking;
    }
    // Three signs at most fit a form: a fallback of three dots would pack as 0x832E2E2E, count 3
    // with kLacking set.
    packed_[static_cast<std::size_t>(b)] = static_cast<std::uint32_t>(bytes[0]) |
                                           (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                           (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                           (static_cast<std::uint32_t>(size) << 24) | lacking;
    // One ASCII byte that changes or is lacking rules out copying whole words.
    if (b < 0x80 && (lacking != 0 || bytes[0] != b)) lowHalfIsAscii_ = false;
  }
}

unsigned char* PageToPage::convert(const unsigned char* data, std::size_t size,
                                   unsigned char* out) {
  const unsigned char* from = data;
  const unsigned char* end = data + size;
  // Where the bytes not yet told to the counter start; only the bytes before the first
  // replacement matter to it.
  const unsigned char* untold = data;
  // One byte's form with one 4-byte store; the byte after the form is garbage that the next
  // store overwrites (or that lies in the slack).
  const auto putOne = [&](const unsigned char* at) {
    const std::uint32_t packed = packed_[*at];
    const unsigned char bytes[4] = {static_cast<unsigned char>(packed),
                                    static_cast<unsigned char>(packed >> 8),
                                    static_cast<unsigned char>(packed >> 16), 0};
    // Each input byte moves out by at most three, so the last store ends by 3 * size + 1, within
    // conversionRoom. The output can outrun the input, so the two must not overlap.
    std::memcpy(out, bytes, 4);
    out += (packed >> 24) & 0x7F;
    if ((packed & kLacking) != 0) {
      // The bytes since the last replacement are told first, which keeps the counter in text
      // order; words copied whole are covered too, as they lie in that span.
      if (counter_.tracking()) counter_.passBytes(untold, static_cast<std::size_t>(at - untold));
      counter_.lacking();
      untold = at + 1;
    }
  };
  if (lowHalfIsAscii_) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (end - from >= 8) {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      // A set high bit in one of the eight bytes sends them all through putOne; byte order does
      // not matter to the test.
      if ((word & kHighBits) == 0) {
        std::memcpy(out, from, 8);
        out += 8;
      } else {
        for (int k = 0; k < 8; ++k) putOne(from + k);
      }
      from += 8;
    }
  }
  // The last bytes, fewer than eight, or the whole block when words cannot be copied.
  for (; from != end; ++from) putOne(from);
  if (counter_.tracking()) counter_.passBytes(untold, static_cast<std::size_t>(end - untold));
  return out;
}

unsigned char* PageToPage::convertPlain(const unsigned char* data, std::size_t size,
                                        unsigned char* out) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint32_t packed = packed_[data[i]];
    const std::size_t length = (packed >> 24) & 0x7F;
    // The lowest byte goes first, the order the constructor packed them in.
    for (std::size_t k = 0; k < length; ++k) *out++ = static_cast<unsigned char>(packed >> (8 * k));
    if ((packed & kLacking) != 0) {
      counter_.lacking();
    } else {
      counter_.passBytes(data + i, 1);
    }
  }
  return out;
}

}  // namespace glifon
