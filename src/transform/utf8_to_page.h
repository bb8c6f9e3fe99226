#ifndef GLIFON_TRANSFORM_UTF8_TO_PAGE_H_
#define GLIFON_TRANSFORM_UTF8_TO_PAGE_H_

// UTF-8 text written in an 8-bit page, or written again as UTF-8, a block at a time.
//
// Both converters are fed the input in blocks of any size and cut anywhere: a sequence cut at
// a block's end is kept by the decoder (io/utf8.h) until the next block completes or refuses
// it, and finish() at the end of the input turns a sequence still kept into one invalid
// subpart. What they write:
//
//   a byte-order mark as the first character of the input   nothing, and it is no character
//                                                              of the text (not counted)
//   ASCII                                                    itself
//   a character the page has                                 its byte
//   a character the page lacks                               its nearest signs or '?'
//                                                              (sign_fallback.h), counted
//   each maximal invalid subpart                             '?' (8-bit), U+FFFD (UTF-8),
//                                                              counted
//
// The counter (ReplacementCounter) knows the line and column, in characters, of the first
// replacement, for the one warning line. A byte-order mark later in the text is a character
// the page lacks, written as nothing; in UTF-8 output it stays.
//
// Runs of ASCII and of the Cyrillic letters the page has go through the vector unit where
// there is one (io/utf8_cyrillic_run.h). Runs of ASCII (eight bytes at a time) and of two-byte
// characters the page has (one lookup each in the encoder's flat table; in UTF-8 output the
// two bytes as they are) are written by a loop of their own;
// everything else, and the start of the text, goes through the decoder a few bytes at a time.
// The counter is told about a run once, at its end.

#include <cstddef>

#include "io/utf8.h"
#include "io/utf8_cyrillic_run.h"
#include "transform/page_encoder.h"
#include "transform/sign_fallback.h"

namespace glifon {

class Utf8ToPage {
 public:
  explicit Utf8ToPage(const PageEncoder& page);

  // Writes what the block stands for into out, which has room for conversionRoom(size)
  // bytes, and returns the end of what it wrote.
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out);
  // The end of the input: a sequence still kept is one invalid subpart, '?'. Writes at most
  // one byte.
  unsigned char* finish(unsigned char* out);

  const ReplacementCounter& counter() const { return counter_; }

 private:
  struct Writer;

  PageEncoder page_;
  CyrillicRunTable block_;  // the page's bytes of U+0400..U+047F, for the vector runs
  Utf8Decoder decoder_;
  ReplacementCounter counter_;
  bool atStart_ = true;  // no character of the input seen yet
};

// The UTF-8 to UTF-8 pass: valid text is written as it is, every invalid subpart as U+FFFD,
// and a byte-order mark at the start is dropped.
class Utf8ToUtf8 {
 public:
  // As Utf8ToPage::convert.
  unsigned char* convert(const unsigned char* data, std::size_t size, unsigned char* out);
  // Writes at most three bytes (one U+FFFD).
  unsigned char* finish(unsigned char* out);

  const ReplacementCounter& counter() const { return counter_; }

 private:
  struct Writer;

  Utf8Decoder decoder_;
  ReplacementCounter counter_;
  bool atStart_ = true;
};

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_UTF8_TO_PAGE_H_
