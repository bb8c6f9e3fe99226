#ifndef GLIFON_TESTS_TRANSFORM_CONVERSION_REFERENCE_H_
#define GLIFON_TESTS_TRANSFORM_CONVERSION_REFERENCE_H_

// Plain references for the conversion tests: every 8-bit target page, the byte of a character
// found by a linear search of the page's table, the nearest signs tried in order, and a text
// written character by character with the place of its first replacement counted as a user
// counts it.

#include <cstdint>
#include <string>
#include <vector>

#include "io/utf8.h"
#include "tables/code_tables.h"
#include "tables/page_names.h"
#include "tables/standard_tables.h"
#include "transform/page_encoder.h"
#include "transform/sign_fallback.h"

namespace glifon {
namespace reference {

// Every page an 8-bit output can be in: the five own pages and the five standard ones.
inline std::vector<CodePage> targetPages() {
  return {CodePage::cp866,    CodePage::koi8,       CodePage::cp1251,      CodePage::iso8859_5,
          CodePage::mac,      CodePage::koi8r,      CodePage::windows1251, CodePage::ibm866,
          CodePage::iso88595, CodePage::macCyrillic};
}

inline PageEncoder encoderOf(CodePage page) { return *pageEncoderFor(page); }

// The page's byte for c by a linear search; -1 when it lacks c.
inline int byteOf(CodePage page, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  const StandardPage base = isOwnPage(page) ? StandardPage::ibm866 : *standardPageOf(page);
  for (int b = 0x80; b < 0x100; ++b) {
    if (unicodeOf(base, static_cast<unsigned char>(b)) != c) continue;
    if (!isOwnPage(page)) return b;
    return highMapAt(CodeTables[static_cast<std::size_t>(ownTableIndex(page))].toPage, b);
  }
  return -1;
}

inline std::string fallback(CodePage page, char32_t c) {
  const char32_t* const* choices = fallbackChoices(c);
  for (; choices != nullptr && *choices != nullptr; ++choices) {
    std::string bytes;
    bool whole = true;
    for (const char32_t* p = *choices; *p != 0; ++p) {
      const int b = byteOf(page, *p);
      if (b < 0) whole = false;
      bytes.push_back(static_cast<char>(b));
    }
    if (whole) return bytes;
  }
  return "?";
}

// A decoded text: code points, and kInvalid for each maximal invalid subpart.
constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

// The maximal-subpart rule applied byte by byte to the whole input, as the Unicode standard
// states it.
inline std::vector<std::uint32_t> decode(const std::string& text) {
  std::vector<std::uint32_t> out;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    std::uint32_t value = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, value = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, value = b & 0x0Fu;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, value = b & 0x07u;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      out.push_back(kInvalid);
      ++i;
      continue;
    }
    int j = 1;
    for (; j < length && i + j < n; ++j) {
      const unsigned char c = static_cast<unsigned char>(text[i + j]);
      if (c < (j == 1 ? low : 0x80) || c > (j == 1 ? high : 0xBF)) break;
      value = (value << 6) | (c & 0x3Fu);
    }
    out.push_back(j == length ? value : kInvalid);
    i += static_cast<std::size_t>(j);
  }
  return out;
}

// What a converter writes and counts.
struct Written {
  std::string bytes;
  std::uint64_t lacking = 0;
  std::uint64_t invalid = 0;
  std::uint64_t firstLine = 0;
  std::uint64_t firstColumn = 0;
};

inline bool operator==(const Written& a, const Written& b) {
  return a.bytes == b.bytes && a.lacking == b.lacking && a.invalid == b.invalid &&
         a.firstLine == b.firstLine && a.firstColumn == b.firstColumn;
}

inline Written writtenOf(std::string bytes, const ReplacementCounter& counter) {
  return {std::move(bytes), counter.lackingCount(), counter.invalidCount(), counter.firstLine(),
          counter.firstColumn()};
}

// Places characters, for the first replacement's line and column.
class Places {
 public:
  void pass(std::uint32_t c) {
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
  }
  void replace(Written& w) const {
    if (w.lacking + w.invalid != 0) return;
    w.firstLine = line_;
    w.firstColumn = column_ + 1;
  }

 private:
  std::uint64_t line_ = 1, column_ = 0;
};

// Characters written one by one: into the page (page set) or as UTF-8 (utf8), a byte-order
// mark at the start dropped.
inline Written write(const std::vector<std::uint32_t>& text, CodePage page) {
  Written w;
  Places places;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::uint32_t c = text[k];
    if (k == 0 && c == 0xFEFF) continue;
    if (c == kInvalid) {
      places.replace(w);
      ++w.invalid;
      if (page == CodePage::utf8)
        appendUtf8(w.bytes, kReplacementCharacter);
      else
        w.bytes += '?';
      continue;
    }
    if (page == CodePage::utf8) {
      appendUtf8(w.bytes, c);
      places.pass(c);
      continue;
    }
    const int b = byteOf(page, c);
    if (b >= 0) {
      w.bytes.push_back(static_cast<char>(b));
      places.pass(c);
    } else {
      places.replace(w);
      ++w.lacking;
      w.bytes += fallback(page, c);
    }
  }
  return w;
}

}  // namespace reference
}  // namespace glifon

#endif  // GLIFON_TESTS_TRANSFORM_CONVERSION_REFERENCE_H_
