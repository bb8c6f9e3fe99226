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

inline unsigned char highMapAt(const HighMap& map, int byte) { return map[byte - 0x80]; }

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

// The five code tables in index order; constant, both halves filled from the start.
extern const std::array<CodeTable, kCodePageCount> CodeTables;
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

// 0..4 for the letters of "dkwim", kUnknownCodePage for any other character.
int codePageIndex(char letter);
// The name of code page 0..4, "???" for any other index.
const char* codePageName(int index);

}  // namespace glifon

#endif  // GLIFON_TABLES_CODE_TABLES_H_
