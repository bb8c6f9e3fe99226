#ifndef GLIFON_TABLES_CODE_TABLES_H_
#define GLIFON_TABLES_CODE_TABLES_H_

#include <array>
#include <cstdint>

namespace glifon {

// Entry k holds the byte that replaces byte 0x80 + k, followed by one zero byte so that a map
// can be handled as a zero-terminated byte string. Every HighMap here is a permutation of
// 0x80..0xFF, so no entry is ever below 0x80.
constexpr int kHighMapSize = 128;
using HighMap = std::array<unsigned char, kHighMapSize + 1>;

constexpr unsigned char highMapAt(const HighMap& map, int byte) { return map[byte - 0x80]; }

constexpr int kCodePageCount = 5;
// Code page letters in index order: cp866, koi8, cp1251, iso8859-5, mac.
constexpr char kCodePageLetters[] = "dkwim";
// The index codePageIndex gives for a letter that names no code page.
constexpr int kUnknownCodePage = 5;

struct CodeTable {
  char letter;
  const char* name;
  HighMap toPage;    // cp866 byte -> this code page's byte
  HighMap fromPage;  // this code page's byte -> cp866 byte: the inverse of toPage
};

struct SpecialTable {
  const char* name;
  HighMap map;  // input byte -> cp866 byte
};

constexpr int kSpecialTableCount = 1;
constexpr int kSignatureLength = 15;

extern const std::array<SpecialTable, kSpecialTableCount> SpecialTables;
// The fifteen most frequent letters of Russian text in cp866, most frequent first, and a zero.
extern const std::array<unsigned char, kSignatureLength + 1> Signature;

// The inverse of a permutation of 0x80..0xFF.
constexpr HighMap invertHighMap(const HighMap& map) {
  HighMap inverse{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    inverse[static_cast<std::size_t>(map[static_cast<std::size_t>(b - 0x80)] - 0x80)] =
        static_cast<unsigned char>(b);
  }
  inverse[kHighMapSize] = 0;
  return inverse;
}

// The built-in code tables. cp866 is the hub: every table converts cp866 into one code page,
// and its inverse converts back; a conversion between two other pages goes through cp866.
//
// The tables are the program's own and depart from the published code pages on purpose in a
// few places (Ё/ё and the signs in cp1251 and iso8859-5, most lower-case letters in mac).
// Text converted by earlier versions relies on exactly these values.

namespace code_table_data {

struct Range {
  int from;  // first cp866 byte
  int to;    // last cp866 byte
  int target;
};

// Builds a toPage table from ranges that together cover 0x80..0xFF.
template <std::size_t N>
constexpr HighMap fromRanges(const Range (&ranges)[N]) {
  HighMap map{};
  for (const Range& r : ranges) {
    for (int b = r.from; b <= r.to; ++b) {
      map[b - 0x80] = static_cast<unsigned char>(r.target + (b - r.from));
    }
  }
  map[kHighMapSize] = 0;
  return map;
}

constexpr Range kIdentityRanges[] = {{0x80, 0xFF, 0x80}};

// KOI8-R for every character the two pages share; the eight cp866 characters that KOI8-R
// lacks (Є є Ї ї Ў ў № ¤) take the eight KOI8-R bytes that cp866 lacks.
constexpr HighMap kKoi8ToPage = {
    0xE1, 0xE2, 0xF7, 0xE7, 0xE4, 0xE5, 0xF6, 0xFA, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF2, 0xF3, 0xF4, 0xF5, 0xE6, 0xE8, 0xE3, 0xFE, 0xFB, 0xFD, 0xFF, 0xF9, 0xF8, 0xFC,
    0xE0, 0xF1, 0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD,
    0xCE, 0xCF, 0xD0, 0x90, 0x91, 0x92, 0x81, 0x87, 0xB2, 0xB4, 0xA7, 0xA6, 0xB5, 0xA1, 0xA8,
    0xAE, 0xAD, 0xAC, 0x83, 0x84, 0x89, 0x88, 0x86, 0x80, 0x8A, 0xAF, 0xB0, 0xAB, 0xA5, 0xBB,
    0xB8, 0xB1, 0xA0, 0xBE, 0xB9, 0xBA, 0xB6, 0xB7, 0xAA, 0xA9, 0xA2, 0xA4, 0xBD, 0xBC, 0x85,
    0x82, 0x8D, 0x8C, 0x8E, 0x8F, 0x8B, 0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB,
    0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1, 0xB3, 0xA3, 0x99, 0x98, 0x93, 0x9B, 0x9F, 0x97,
    0x9C, 0x95, 0x9E, 0x96, 0xBF, 0x9D, 0x94, 0x9A, 0x00};

// Letters as in Windows-1251; the box-drawing block moved down by 0x30; Ё ё and the signs
// packed into B0..BF in cp866 order.
constexpr Range kCp1251Ranges[] = {
    {0x80, 0xAF, 0xC0}, {0xB0, 0xDF, 0x80}, {0xE0, 0xEF, 0xF0}, {0xF0, 0xFF, 0xB0}};

// Letters as in ISO-8859-5 up to п; the box-drawing block moved down; E0..FF unchanged.
// The table is its own inverse.
constexpr Range kIsoRanges[] = {{0x80, 0xAF, 0xB0}, {0xB0, 0xDF, 0x80}, {0xE0, 0xFF, 0xE0}};

// Mac Cyrillic for the capitals, н о п я Ё ё; everything else as listed here.
constexpr Range kMacRanges[] = {{0x80, 0xAC, 0x80}, {0xAD, 0xAF, 0xED}, {0xB0, 0xDC, 0xB0},
                                {0xDD, 0xDF, 0xAD}, {0xE0, 0xEC, 0xE0}, {0xED, 0xEE, 0xF0},
                                {0xEF, 0xEF, 0xDF}, {0xF0, 0xF1, 0xDD}, {0xF2, 0xFF, 0xF2}};

// Both halves of every table are built by the compiler: no code runs before they are used.
constexpr CodeTable makeTable(char letter, const char* name, const HighMap& toPage) {
  return {letter, name, toPage, invertHighMap(toPage)};
}

// The five code tables in index order.
constexpr std::array<CodeTable, kCodePageCount> makeCodeTables() {
  return {{
      makeTable('d', "cp866", fromRanges(kIdentityRanges)),
      makeTable('k', "koi8", kKoi8ToPage),
      makeTable('w', "cp1251", fromRanges(kCp1251Ranges)),
      makeTable('i', "iso8859-5", fromRanges(kIsoRanges)),
      makeTable('m', "mac", fromRanges(kMacRanges)),
  }};
}

}  // namespace code_table_data

// The five code tables in index order, built by the compiler: constant, both halves filled
// from the start, and in the program's read-only data.
inline constexpr std::array<CodeTable, kCodePageCount> CodeTables =
    code_table_data::makeCodeTables();

// 0..4 for the letters of "dkwim", kUnknownCodePage for any other character.
int codePageIndex(char letter);
// The name of code page 0..4, "???" for any other index.
const char* codePageName(int index);

}  // namespace glifon

#endif  // GLIFON_TABLES_CODE_TABLES_H_
