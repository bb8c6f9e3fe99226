#ifndef GLIFON_TRANSFORM_SIGN_FALLBACK_H_
#define GLIFON_TRANSFORM_SIGN_FALLBACK_H_

// Writing text to an 8-bit page that lacks some of its characters: the nearest sign the page
// has, or '?', and the count of what was replaced for the one warning line.
//
// The table of nearest signs (the first choice the page holds wins; ASCII every page holds):
//
//   « » “ ” „ ‟ ″                          "
//   ‘ ’ ‚ ‛ ′ ‹ ›                          '
//   — – ‒ ― − ‐ ‑                          -
//   …                                      ...
//   no-break and other spaces (U+2000..U+200A, U+202F, U+205F)   a space
//   soft hyphen, zero-width space and joiners, word joiner, a byte-order mark inside the text
//                                          nothing (they are not seen)
//   •                                      ·  or  ∙  or  *
//   ·                                      ∙  or  .
//   №  €  ©  ®  ™                          N  EUR  (c)  (R)  TM
//   ×  ÷  ±                                x  /  +-
//   Latin letters of U+00C0..U+00FF        the letter without its mark (é e, Ä A, ß ss, Æ AE,
//                                          Ø O, Þ Th, ð d)
//   і І ї Ї є Є ґ Ґ ў Ў                    i I i I е Е г Г у У (the Cyrillic letters but for i I)
//
// Anything else is '?'.
//
// The warning line, after the report line on standard error, ends with a line end and reads
// (lines and columns count characters of the input, from 1):
//   1 character not in cp866 replaced, at line 2, column 14
//   3 characters not in cp866 replaced; the first at line 2, column 14
//   1 invalid UTF-8 sequence replaced, at line 1, column 3
//   2 invalid UTF-8 sequences replaced; the first at line 1, column 3
//   3 characters not in koi8 and 2 invalid UTF-8 sequences replaced; the first at line 1, column 3
// The page is named by its report name (page_names.h); nothing is written when nothing was
// replaced.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tables/code_tables.h"
#include "tables/standard_tables.h"

namespace glifon {

// The longest replacement: "EUR" or "..." and the like.
constexpr std::size_t kMaxFallbackBytes = 3;

// The choices for c in order of preference, each a zero-terminated string of code points and
// the list ended by nullptr; nullptr when the table has no entry for c. An empty choice means
// the character is left out.
const char32_t* const* fallbackChoices(char32_t c);

// Writes into out (room for kMaxFallbackBytes) the page's bytes for c, a character the page
// lacks, and returns their count: the first choice whose characters the page all has, else
// '?'. byteOf(code point) gives the page's byte or -1.
template <class ByteOf>
std::size_t writeFallback(char32_t c, const ByteOf& byteOf, unsigned char* out) {
  if (const char32_t* const* choices = fallbackChoices(c)) {
    for (; *choices != nullptr; ++choices) {
      std::size_t size = 0;
      bool whole = true;
      for (const char32_t* p = *choices; *p != 0; ++p) {
        const int b = byteOf(*p);
        if (b < 0 || size == kMaxFallbackBytes) {
          whole = false;
          break;
        }
        out[size++] = static_cast<unsigned char>(b);
      }
      if (whole) return size;
    }
  }
  out[0] = '?';
  return 1;
}

// The same for one of the standard pages.
std::size_t writeFallback(StandardPage page, char32_t c, unsigned char* out);
// The same for one of the program's own five pages, given by its table from cp866: they hold
// the characters of IBM866 (cp866 is their hub), each at the byte the table puts it.
std::size_t writeFallback(const HighMap& toPage, char32_t c, unsigned char* out);

// Counts the characters replaced while writing, and where the first one was. The writer tells
// it what it passes on unchanged, until the first replacement (tracking() says whether that
// is still needed); after that only the counts go on.
class ReplacementCounter {
 public:
  bool tracking() const { return lacking_ + invalid_ == 0; }
  // Text passed on as it is, one character a byte: 8-bit text, or a run of ASCII in UTF-8.
  // An LF ends a line.
  void passBytes(const unsigned char* data, std::size_t size);
  // Text passed on as it is that holds lineFeeds LFs, the part of it after the last LF
  // still to be told character by character (passCharacter).
  void passLines(std::uint64_t lineFeeds) {
    if (tracking() && lineFeeds != 0) {
      line_ += lineFeeds;
      column_ = 0;
    }
  }
  // One character other than ASCII passed on as it is.
  void passCharacter() {
    if (tracking()) ++column_;
  }
  // A character the page lacks, written as its nearest sign or '?'.
  void lacking() {
    noteFirst();
    ++lacking_;
  }
  // An invalid UTF-8 sequence, written as U+FFFD or '?'.
  void invalid() {
    noteFirst();
    ++invalid_;
  }

  std::uint64_t lackingCount() const { return lacking_; }
  std::uint64_t invalidCount() const { return invalid_; }
  // Where the first replacement was; 0 while there was none.
  std::uint64_t firstLine() const { return firstLine_; }
  std::uint64_t firstColumn() const { return firstColumn_; }

 private:
  void noteFirst() {
    if (!tracking()) return;
    firstLine_ = line_;
    firstColumn_ = column_ + 1;
  }

  std::uint64_t line_ = 1;
  std::uint64_t column_ = 0;  // characters passed in the current line
  std::uint64_t lacking_ = 0;
  std::uint64_t invalid_ = 0;
  std::uint64_t firstLine_ = 0;
  std::uint64_t firstColumn_ = 0;
};

// The warning line for an output in the page of that report name; empty when nothing was
// replaced.
std::string replacementWarning(const ReplacementCounter& counter, const char* pageName);

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_SIGN_FALLBACK_H_
