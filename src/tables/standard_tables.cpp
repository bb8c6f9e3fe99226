// The standard pages' tables. The upper halves are generated from iconv by
// make_standard_tables.py; the full tables and the reverse tables are computed from them at
// compile time, so there is nothing to initialise and nothing that can go stale.

#include "tables/standard_tables.h"

#include <cstddef>

namespace glifon {
namespace {

using UpperHalf = std::array<char16_t, 128>;

#include "tables/standard_tables_data.inc"

constexpr std::array<const char*, kStandardPageCount> kIconvNames = {
    "KOI8-R", "WINDOWS-1251", "IBM866", "ISO-8859-5", "MACCYRILLIC", "ISO-8859-1", "WINDOWS-1252"};

constexpr StandardTable fullTable(const UpperHalf& upper) {
  StandardTable table{};
  for (int b = 0; b < 0x80; ++b) table[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
  for (int k = 0; k < 0x80; ++k) table[static_cast<std::size_t>(0x80 + k)] = upper[k];
  return table;
}

constexpr std::array<StandardTable, kStandardPageCount> kTables = {
    fullTable(kKoi8rUpper),      fullTable(kWindows1251Upper), fullTable(kIbm866Upper),
    fullTable(kIso88595Upper),   fullTable(kMacCyrillicUpper), fullTable(kLatin1Upper),
    fullTable(kWindows1252Upper)};

// The reverse of one page's upper half: the code point's high byte chooses a block, its low
// byte the entry; 0 means "not in the page" (no upper-half byte is 0, and code points below
// 0x80 never reach this table). Block 0 stays empty for every high byte the page never uses.
constexpr int kMaxBlocks = 8;
struct ReverseTable {
  std::array<std::uint8_t, 256> blockOf{};
  std::array<std::array<std::uint8_t, 256>, kMaxBlocks> blocks{};
  bool overflow = false;
};

constexpr ReverseTable reverseTable(const UpperHalf& upper) {
  ReverseTable reverse{};
  int used = 1;
  for (int k = 0; k < 0x80; ++k) {
    const int high = upper[k] >> 8;
    const int low = upper[k] & 0xFF;
    if (reverse.blockOf[high] == 0) {
      if (used == kMaxBlocks) {
        reverse.overflow = true;
        return reverse;
      }
      reverse.blockOf[high] = static_cast<std::uint8_t>(used++);
    }
    reverse.blocks[reverse.blockOf[high]][low] = static_cast<std::uint8_t>(0x80 + k);
  }
  return reverse;
}

constexpr std::array<ReverseTable, kStandardPageCount> kReverse = {
    reverseTable(kKoi8rUpper),      reverseTable(kWindows1251Upper), reverseTable(kIbm866Upper),
    reverseTable(kIso88595Upper),   reverseTable(kMacCyrillicUpper), reverseTable(kLatin1Upper),
    reverseTable(kWindows1252Upper)};

constexpr bool anyOverflow() {
  for (const ReverseTable& r : kReverse)
    if (r.overflow) return true;
  return false;
}
static_assert(!anyOverflow(), "a standard page uses more high bytes than kMaxBlocks allows");

constexpr std::size_t indexOf(StandardPage page) { return static_cast<std::size_t>(page); }

}  // namespace

const StandardTable& standardTable(StandardPage page) { return kTables[indexOf(page)]; }

char32_t unicodeOf(StandardPage page, unsigned char byte) { return kTables[indexOf(page)][byte]; }

int byteOf(StandardPage page, char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  if (codePoint > 0xFFFF) return -1;
  const ReverseTable& reverse = kReverse[indexOf(page)];
  const int byte = reverse.blocks[reverse.blockOf[codePoint >> 8]][codePoint & 0xFF];
  return byte == 0 ? -1 : byte;
}

const char* iconvName(StandardPage page) { return kIconvNames[indexOf(page)]; }

}  // namespace glifon
