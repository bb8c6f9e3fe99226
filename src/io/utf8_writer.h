#ifndef GLIFON_IO_UTF8_WRITER_H_
#define GLIFON_IO_UTF8_WRITER_H_

// Writing 8-bit text as UTF-8, a block at a time. Every byte value has its UTF-8 form worked
// out once, up front, from the code point the page gives it (1 to 3 bytes: every 8-bit page's
// characters lie in the Basic Multilingual Plane); the loop then copies ASCII eight bytes at
// a time and writes every other byte's form with one 4-byte store.
//
// On x86-64 processors with AVX2 a vector loop goes first, 32 bytes a step: a step of ASCII is
// copied; a step of ASCII and Cyrillic letters gets each letter's offset from U+0400 from one
// 128-entry table and works out both bytes of its form; a step of ASCII and other bytes with
// two-byte forms gets both bytes of every form from two 128-entry tables at once. Both bytes
// are interleaved with the bytes themselves, and a shuffle chosen by the step's mask packs out
// the second byte of each ASCII one. A step with a three-byte form goes through the plain
// loop.
//
// Where the page keeps its lower-case and capital letters in C0..FF, one half of them the
// other half moved by 0x20 (koi8, windows-1251), the loop takes 64 bytes a step instead: 64
// bytes of ASCII are copied, and a 32-byte half of ASCII and C0..FF looks its letters up among
// the 32 entries of one half alone, and so does one with Ё and ё besides; the other halves go
// as above.

#include <array>
#include <cstddef>
#include <cstdint>

namespace glifon {

// The room writeUtf8 needs beyond 3 bytes an input byte: its 4-byte stores may reach past the
// end of the text they write.
constexpr std::size_t kUtf8WriteSlack = 4;

// The room for the UTF-8 form of count bytes.
constexpr std::size_t utf8WriteRoom(std::size_t count) { return 3 * count + kUtf8WriteSlack; }

class Utf8ByteTable {
 public:
  // codePoints[b] is the character of byte b; one beyond U+FFFF, or a surrogate, is written as
  // U+FFFD.
  explicit Utf8ByteTable(const std::array<char32_t, 256>& codePoints);

  // The UTF-8 bytes of byte b in the low three bytes, first one lowest, and their count in
  // the top byte: one load gives both.
  std::uint32_t packed(unsigned char b) const { return packed_[b]; }
  std::size_t length(unsigned char b) const { return packed_[b] >> 24; }
  // Every byte below 0x80 stands for itself.
  bool lowHalfIsAscii() const { return lowHalfIsAscii_; }
  // For the upper half, byte b at b - 0x80: the first and the second byte of its form when it
  // has two, 0 in both otherwise.
  const std::array<unsigned char, 128>& leadOfPairs() const { return leadOfPairs_; }
  const std::array<unsigned char, 128>& trailOfPairs() const { return trailOfPairs_; }
  // For the upper half: the offset of the character from U+0400 where it lies in
  // U+0400..U+047F (the Cyrillic letters, whose forms are D0 or D1 and one byte more), 0x80
  // otherwise.
  const std::array<unsigned char, 128>& blockOffsets() const { return blockOffsets_; }
  // Where every byte of C0..FF is such a letter, and the offsets of C0 + i and E0 + i
  // (i < 32) lie 0x20 apart the same way for every i (lower-case and capital letters): +1
  // where E0 + i's is the greater (windows-1251), -1 where C0 + i's is (koi8); else 0.
  int letterQuarterRise() const { return letterQuarterRise_; }
  // With letterQuarterRise() != 0: the lesser offset of C0 + i's and E0 + i's, 0x80 added,
  // at i.
  const std::array<unsigned char, 32>& letterQuarter() const { return letterQuarter_; }
  // With letterQuarterRise() != 0: the bytes of 80..BF that stand for Ё and ё (the letters of
  // Russian text that koi8 and windows-1251 keep outside C0..FF), 0 for one the page has not
  // there.
  const std::array<unsigned char, 2>& yoBytes() const { return yoBytes_; }

 private:
  std::array<std::uint32_t, 256> packed_{};
  std::array<unsigned char, 128> leadOfPairs_{};
  std::array<unsigned char, 128> trailOfPairs_{};
  std::array<unsigned char, 128> blockOffsets_{};
  std::array<unsigned char, 32> letterQuarter_{};
  std::array<unsigned char, 2> yoBytes_{};
  int letterQuarterRise_ = 0;
  bool lowHalfIsAscii_ = true;
};

// Writes the UTF-8 form of count bytes of from into to, which has room for
// utf8WriteRoom(count) bytes, and returns the end of what it wrote. from and to must not
// overlap.
unsigned char* writeUtf8(const Utf8ByteTable& table, const unsigned char* from, std::size_t count,
                         unsigned char* to);

// The plain version, one byte at a time with no stores past the end, for cross-checking.
unsigned char* writeUtf8Plain(const Utf8ByteTable& table, const unsigned char* from,
                              std::size_t count, unsigned char* to);

}  // namespace glifon

#endif  // GLIFON_IO_UTF8_WRITER_H_
