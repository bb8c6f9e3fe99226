#ifndef GLIFON_TRANSFORM_PAGE_ENCODER_H_
#define GLIFON_TRANSFORM_PAGE_ENCODER_H_

// The 8-bit page a text read as characters (from UTF-8, or from 8-bit text through a standard
// table) is written in: the byte each character has there, and the nearest signs for those it
// lacks (sign_fallback.h).
//
// Either one of the standard pages, or one of the program's own five pages. The own pages hold
// the characters of IBM866, each at the byte the page's table (from cp866) puts it, so a
// character goes through IBM866 and then that table, never through the standard page of a
// similar name (the own koi8 is not KOI8-R: it holds № and the Ukrainian letters of IBM866).
//
// Characters below U+0800 (ASCII, Latin, Greek, Cyrillic, the Latin-1 signs) are looked up in
// one flat table; the rest (the punctuation and letterlike blocks) through the standard page's
// reverse table.

#include <array>
#include <cstddef>
#include <optional>

#include "tables/code_tables.h"
#include "tables/page_names.h"
#include "tables/standard_tables.h"

namespace glifon {

// The room a conversion into an 8-bit page or into UTF-8 needs for a block of size input
// bytes, the bytes its finish() writes included: at most three bytes an input byte, and the
// slack of a sequence cut at the block's start and of the four-byte stores.
constexpr std::size_t kConversionSlack = 4;
constexpr std::size_t conversionRoom(std::size_t size) { return 3 * size + kConversionSlack; }

class PageEncoder {
 public:
  static PageEncoder standard(StandardPage page);
  // One of the own pages, given by its table from cp866 (CodeTables[k].toPage).
  static PageEncoder own(const HighMap& toPage);

  // The byte for c, or -1 when the page lacks it. Every page has ASCII as itself.
  int byteOf(char32_t c) const {
    if (c < kFlatSize) {
      const unsigned char b = flat_[c];
      return b != 0 || c == 0 ? b : -1;
    }
    return byteOfWide(c);
  }
  // Writes the nearest the page has for c, a character it lacks, into out (room for
  // kMaxFallbackBytes) and returns the count: its signs, or '?'.
  std::size_t writeFallback(char32_t c, unsigned char* out) const;

  bool isOwn() const { return own_; }

 private:
  static constexpr char32_t kFlatSize = 0x800;

  PageEncoder(StandardPage base, bool own, const HighMap& toPage);
  int byteOfWide(char32_t c) const;

  StandardPage base_;  // the page whose reverse table is used: IBM866 for the own pages
  bool own_;
  HighMap toPage_;                               // own pages: cp866 byte -> the page's byte
  std::array<unsigned char, kFlatSize> flat_{};  // 0: not in the page (but for U+0000)
};

// The encoder of an 8-bit page; nothing for UTF-8.
std::optional<PageEncoder> pageEncoderFor(CodePage page);

// The byte of c in an 8-bit page, or -1 when the page lacks it: pageEncoderFor(page)->byteOf(c)
// without the encoder's flat table, for the few characters of one byte map.
int byteInPage(CodePage page, char32_t c);

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_PAGE_ENCODER_H_
