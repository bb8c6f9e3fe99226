#ifndef GLIFON_TABLES_STANDARD_TABLES_H_
#define GLIFON_TABLES_STANDARD_TABLES_H_

// The published 8-bit pages as iconv has them, byte -> Unicode and back. They are not the
// program's own code tables (code_tables.h), which depart from these in signs and letters on
// purpose; these serve reading and writing text in the pages people meet elsewhere, UTF-8
// output and the readings of mis-decoded text.
//
// Every page's lower half is ASCII. Bytes a page leaves undefined (0x98 in Windows-1251; 0x81
// 0x8D 0x8F 0x90 0x9D in Windows-1252) read as the C1 control of the same value, as viewers of
// mis-decoded text commonly show them, so such a byte survives a reading and a writing back.

#include <array>
#include <cstdint>

namespace glifon {

enum class StandardPage : std::uint8_t {
  koi8r,
  windows1251,
  ibm866,
  iso88595,
  macCyrillic,
  latin1,
  windows1252,
};
constexpr int kStandardPageCount = 7;

// Entry b is the code point of byte b (all of them lie in the Basic Multilingual Plane).
using StandardTable = std::array<char16_t, 256>;

const StandardTable& standardTable(StandardPage page);

// The code point of one byte of the page.
char32_t unicodeOf(StandardPage page, unsigned char byte);

// The byte that stands for the code point in the page, or -1 when the page lacks it.
// Constant time: a two-level table by the code point's high and low byte.
int byteOf(StandardPage page, char32_t codePoint);

// The page's name as iconv knows it ("KOI8-R", "WINDOWS-1251", ...).
const char* iconvName(StandardPage page);

}  // namespace glifon

#endif  // GLIFON_TABLES_STANDARD_TABLES_H_
