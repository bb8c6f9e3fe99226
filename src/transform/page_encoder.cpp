/*
 * Finds a character's byte in an 8-bit page through a standard page's reverse table and, for an
 * own page, then through its cp866 table. The constructor does this once for each character below
 * kFlatSize, so byteOf needs byteOfWide only for the rest.
 */
#include "transform/page_encoder.h"

#include "transform/sign_fallback.h"

namespace glifon {

PageEncoder::PageEncoder(StandardPage base, bool own, const HighMap& toPage)
    : base_(base), own_(own), toPage_(toPage) {
  for (char32_t c = 0; c < kFlatSize; ++c) {
    const int b = byteOfWide(c);
    flat_[c] = static_cast<unsigned char>(b < 0 ? 0 : b);
  }
}

PageEncoder PageEncoder::standard(StandardPage page) { return PageEncoder(page, false, HighMap{}); }

PageEncoder PageEncoder::own(const HighMap& toPage) {
  return PageEncoder(StandardPage::ibm866, true, toPage);
}

int PageEncoder::byteOfWide(char32_t c) const {
  const int b = glifon::byteOf(base_, c);
  // Both -1 (lacking) and ASCII leave here, so highMapAt is asked only about bytes from 0x80 up.
  if (!own_ || b < 0x80) return b;
  return highMapAt(toPage_, b);
}

std::size_t PageEncoder::writeFallback(char32_t c, unsigned char* out) const {
  return own_ ? glifon::writeFallback(toPage_, c, out) : glifon::writeFallback(base_, c, out);
}

std::optional<PageEncoder> pageEncoderFor(CodePage page) {
  if (isOwnPage(page)) return PageEncoder::own(CodeTables[ownTableIndex(page)].toPage);
  if (const std::optional<StandardPage> standard = standardPageOf(page))
    return PageEncoder::standard(*standard);
  return std::nullopt;
}

int byteInPage(CodePage page, char32_t c) {
  // The page must be an 8-bit one: standardPageOf's result is dereferenced without a test.
  const int b = isOwnPage(page) ? glifon::byteOf(StandardPage::ibm866, c)
                                : glifon::byteOf(*standardPageOf(page), c);
  if (!isOwnPage(page) || b < 0x80) return b;
  return highMapAt(CodeTables[ownTableIndex(page)].toPage, b);
}

}  // namespace glifon
