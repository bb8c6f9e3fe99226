#ifndef GLIFON_DETECT_UTF8_CENSUS_H_
#define GLIFON_DETECT_UTF8_CENSUS_H_

// Whether an input is to be taken as UTF-8 before any rating of 8-bit pages. The census is fed
// the text block by block during the first pass and answers at the end:
//
//   the text starts with the byte-order mark EF BB BF; or
//   all of it is valid UTF-8 (its last character may be cut short by the end of the input),
//   it holds at least one non-ASCII character, and either
//     (a) at least 90% of its non-ASCII characters are Cyrillic (U+0400..U+052F) or signs
//         (U+00A0..U+00BF, U+00D7, U+00F7, U+2000..U+206F, U+20A0..U+20CF, U+2100..U+214F), or
//     (b) it holds at least four non-ASCII characters and every one of them lies in
//         U+0080..U+052F or those sign blocks (UTF-8 text with a few accented Latin letters).
//
// Russian text in an 8-bit page is almost never valid UTF-8 for long: its letters are lead
// and continuation bytes in the wrong order. Where a short piece is valid, it decodes to
// characters far from Cyrillic (cp866 "рак", E0 A0 AA, is U+082A), which the rule refuses.
// What can pass is a few letters that happen to form Latin ones: koi8 "её" (C5 A3) is U+0163
// "ţ", and four or more such words and nothing else pass (b); that is accepted.
//
// The census costs little on 8-bit text: once a byte sequence is invalid (or the mark was seen)
// the answer is known, decided() says so, and further blocks are not looked at.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/utf8.h"

namespace glifon {

// The counts the rule is decided on.
struct Utf8Counts {
  bool byteOrderMark = false;
  bool valid = true;                   // no invalid sequence so far (one cut by the end is none)
  std::uint64_t nonAscii = 0;          // characters from U+0080 on
  std::uint64_t cyrillicOrSigns = 0;   // of them, Cyrillic or in a sign block
  std::uint64_t nearLatinOrSigns = 0;  // of them, in U+0080..U+052F or a sign block
};

// The rule above, over counts of a whole text.
bool takenAsUtf8(const Utf8Counts& counts);

// U+0400..U+052F or a sign block.
bool isCyrillicOrSign(char32_t c);
// U+0080..U+052F or a sign block.
bool isNearLatinOrSign(char32_t c);

class Utf8Census {
 public:
  void feed(const unsigned char* data, std::size_t size);
  void feed(std::string_view text) {
    feed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  // The answer no longer depends on what follows: the mark was seen or the text is invalid.
  bool decided() const { return counts_.byteOrderMark || !counts_.valid; }
  // The end of the input; the answer. The census is not fed after it.
  bool finish();
  const Utf8Counts& counts() const { return counts_; }

 private:
  struct Counter;

  Utf8Counts counts_;
  Utf8Decoder decoder_;
  unsigned char head_[3] = {};  // the first bytes, until it is known whether they are the mark
  std::size_t headSize_ = 0;
  bool headDone_ = false;
};

}  // namespace glifon

#endif  // GLIFON_DETECT_UTF8_CENSUS_H_
