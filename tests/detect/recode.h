#ifndef GLIFON_TESTS_DETECT_RECODE_H_
#define GLIFON_TESTS_DETECT_RECODE_H_

// Test texts in other code pages and through chains of wrong re-codings, made from cp866 bytes
// with the program's own tables, and maps composed the long way, byte by byte, from a decode
// name: the plain reference the catalogue's stored and composed maps are checked against.

#include <algorithm>
#include <string>
#include <vector>

#include "detect/histogram.h"
#include "tables/code_tables.h"

namespace recode {

// The code table of a letter.
inline const glifon::CodeTable& page(char letter) {
  return glifon::CodeTables[static_cast<std::size_t>(glifon::codePageIndex(letter))];
}

// One upper-half byte through the pair xy: read as code page x, written in code page y.
inline int throughPair(int byte, char x, char y) {
  if (byte < 0x80) return byte;
  return glifon::highMapAt(page(y).toPage, glifon::highMapAt(page(x).fromPage, byte));
}

// One byte through a whole decode, step by step in the order of its name.
inline int throughDecode(int byte, const std::string& name) {
  if (byte < 0x80) return byte;
  if (name[0] == 's') return glifon::highMapAt(glifon::SpecialTables[0].map, byte);
  for (std::size_t i = 0; i + 1 < name.size(); i += 2)
    byte = throughPair(byte, name[i], name[i + 1]);
  return byte;
}

// The map of a decode composed the long way.
inline glifon::HighMap plainMap(const std::string& name) {
  glifon::HighMap map{};
  for (int b = 0x80; b <= 0xFF; ++b)
    map[b - 0x80] = static_cast<unsigned char>(throughDecode(b, name));
  return map;
}

inline std::string throughPairText(const std::string& bytes, char x, char y) {
  std::string out = bytes;
  for (char& c : out) c = static_cast<char>(throughPair(static_cast<unsigned char>(c), x, y));
  return out;
}

// The text that the decode of this name turns back into the cp866 text: the reverse of each
// of its pairs, the last pair first. ("kd" gives the koi8 text; "kdwd" a cp866 text that was
// read as cp1251 and written as cp866, then read as cp866 and written as koi8.)
inline std::string encodeFor(const std::string& cp866, const std::string& name) {
  std::string out = cp866;
  if (name[0] == 's') {
    const glifon::HighMap inverse = glifon::invertHighMap(glifon::SpecialTables[0].map);
    for (char& c : out) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (b >= 0x80) c = static_cast<char>(glifon::highMapAt(inverse, b));
    }
    return out;
  }
  for (std::size_t i = name.size(); i >= 2; i -= 2)
    out = throughPairText(out, name[i - 1], name[i - 2]);
  return out;
}

inline glifon::Histogram histogramOf(const std::string& bytes) {
  glifon::Histogram histogram;
  glifon::resetHistogram(histogram);
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) glifon::countByte(histogram, b);
  }
  return histogram;
}

// The decode names over the first n letters of "dkwim", written out with plain loops over
// strings in the order the catalogue enumerates them, then the special "s", then sorted stably
// by length: the order the catalogue must have after its build.
inline std::vector<std::string> plainDecodeNames(int n) {
  const std::string letters = std::string("dkwim").substr(0, static_cast<std::size_t>(n));
  std::vector<std::string> names;
  for (char x1 : letters) {
    for (char y1 : letters) {
      if (x1 != 'd' && x1 == y1) continue;
      names.push_back({x1, y1});
      if (x1 == y1) continue;
      for (char x2 : letters) {
        for (char y2 : letters) {
          if (x2 == y2 || (x2 == y1 && y2 == x1)) continue;
          names.push_back({x1, y1, x2, y2});
          for (char x3 : letters) {
            for (char y3 : letters) {
              if (x3 == y3 || (x3 == y2 && y3 == x2)) continue;
              names.push_back({x1, y1, x2, y2, x3, y3});
            }
          }
        }
      }
    }
  }
  names.push_back("s");
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  return names;
}

}  // namespace recode

#endif  // GLIFON_TESTS_DETECT_RECODE_H_
