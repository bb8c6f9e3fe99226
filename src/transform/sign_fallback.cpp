/*
 * Finds a replacement for a character that an 8-bit page lacks, and words the warning about the
 * replacements made. A lookup goes first to the accented Latin block, which is indexed directly,
 * and otherwise to a sorted table searched by halves; both give the same kind of nullptr-ended
 * list. The two writeFallback overloads differ only in how a code point becomes a page byte, and
 * both hand that step to the template in the header, which tries the choices in order. The counter
 * follows line and column only until the first replacement, and the warning reads its totals once
 * writing is over.
 */
#include "transform/sign_fallback.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "io/byte_count.h"

namespace glifon {
namespace {

struct Entry {
  char32_t c;
  const char32_t* const* choices;
};

constexpr const char32_t* kDoubleQuote[] = {U"\"", nullptr};
constexpr const char32_t* kSingleQuote[] = {U"'", nullptr};
constexpr const char32_t* kHyphen[] = {U"-", nullptr};
constexpr const char32_t* kSpace[] = {U" ", nullptr};
// An empty string is a match of zero bytes, so the character vanishes; a list holding nullptr
// alone would give '?' instead.
constexpr const char32_t* kNothing[] = {U"", nullptr};
constexpr const char32_t* kEllipsis[] = {U"...", nullptr};
// Order matters: the ASCII sign stands last, as a choice after it would never be reached.
constexpr const char32_t* kBullet[] = {U"\u00B7", U"\u2219", U"*", nullptr};
constexpr const char32_t* kMiddleDot[] = {U"\u2219", U".", nullptr};
constexpr const char32_t* kNumero[] = {U"N", nullptr};
constexpr const char32_t* kEuro[] = {U"EUR", nullptr};
constexpr const char32_t* kCopyright[] = {U"(c)", nullptr};
constexpr const char32_t* kRegistered[] = {U"(R)", nullptr};
constexpr const char32_t* kTradeMark[] = {U"TM", nullptr};
constexpr const char32_t* kTimes[] = {U"x", nullptr};
constexpr const char32_t* kDivide[] = {U"/", nullptr};
constexpr const char32_t* kPlusMinus[] = {U"+-", nullptr};
constexpr const char32_t* kSmallI[] = {U"i", nullptr};
constexpr const char32_t* kCapitalI[] = {U"I", nullptr};
// A Cyrillic letter, not the Latin one of the same shape, so a page without Cyrillic ends at '?'.
constexpr const char32_t* kSmallIe[] = {U"\u0435", nullptr};
constexpr const char32_t* kCapitalIe[] = {U"\u0415", nullptr};
constexpr const char32_t* kSmallGhe[] = {U"\u0433", nullptr};
constexpr const char32_t* kCapitalGhe[] = {U"\u0413", nullptr};
constexpr const char32_t* kSmallU[] = {U"\u0443", nullptr};
constexpr const char32_t* kCapitalU[] = {U"\u0423", nullptr};

// Sorted by code point. The Latin letters of U+00C0..U+00FF have a table of their own.
constexpr Entry kEntries[] = {
    {0x00A0, kSpace},       {0x00A9, kCopyright},   {0x00AB, kDoubleQuote}, {0x00AD, kNothing},
    {0x00AE, kRegistered},  {0x00B1, kPlusMinus},   {0x00B7, kMiddleDot},   {0x00BB, kDoubleQuote},
    {0x00D7, kTimes},       {0x00F7, kDivide},      {0x0404, kCapitalIe},   {0x0406, kCapitalI},
    {0x0407, kCapitalI},    {0x040E, kCapitalU},    {0x0454, kSmallIe},     {0x0456, kSmallI},
    {0x0457, kSmallI},      {0x045E, kSmallU},      {0x0490, kCapitalGhe},  {0x0491, kSmallGhe},
    {0x2000, kSpace},       {0x2001, kSpace},       {0x2002, kSpace},       {0x2003, kSpace},
    {0x2004, kSpace},       {0x2005, kSpace},       {0x2006, kSpace},       {0x2007, kSpace},
    {0x2008, kSpace},       {0x2009, kSpace},       {0x200A, kSpace},       {0x200B, kNothing},
    {0x200C, kNothing},     {0x200D, kNothing},     {0x2010, kHyphen},      {0x2011, kHyphen},
    {0x2012, kHyphen},      {0x2013, kHyphen},      {0x2014, kHyphen},      {0x2015, kHyphen},
    {0x2018, kSingleQuote}, {0x2019, kSingleQuote}, {0x201A, kSingleQuote}, {0x201B, kSingleQuote},
    {0x201C, kDoubleQuote}, {0x201D, kDoubleQuote}, {0x201E, kDoubleQuote}, {0x201F, kDoubleQuote},
    {0x2022, kBullet},      {0x2026, kEllipsis},    {0x202F, kSpace},       {0x2032, kSingleQuote},
    {0x2033, kDoubleQuote}, {0x2039, kSingleQuote}, {0x203A, kSingleQuote}, {0x205F, kSpace},
    {0x2060, kNothing},     {0x20AC, kEuro},        {0x2116, kNumero},      {0x2122, kTradeMark},
    {0x2212, kHyphen},      {0xFEFF, kNothing},
};

// Equal neighbours fail too, since the search would only ever reach the first of two entries for
// one character.
constexpr bool sorted() {
  for (std::size_t k = 1; k < sizeof kEntries / sizeof kEntries[0]; ++k)
    if (kEntries[k - 1].c >= kEntries[k].c) return false;
  return true;
}
static_assert(sorted(), "the fallback table must be sorted by code point");

// U+00C0..U+00FF without their marks; × and ÷ are in the table above.
constexpr const char* kLatinLetters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};

// The Latin letters' choices, as the table above, built once.
struct LatinChoices {
  // Two letters and the terminating zero, which comes from the zero initialization because the
  // loop copies letters only. A three-letter entry would leave no room for it.
  char32_t text[64][3] = {};
  const char32_t* choice[64][2] = {};
  constexpr LatinChoices() {
    for (int k = 0; k < 64; ++k) {
      for (int i = 0; kLatinLetters[k][i] != 0; ++i) text[k][i] = kLatinLetters[k][i];
      // Points into this same object, so a copy's pointers would still lead to the original's
      // text.
      choice[k][0] = text[k];
      choice[k][1] = nullptr;
    }
  }
};
constexpr LatinChoices kLatin{};

int standardByteOf(StandardPage page, char32_t c) { return byteOf(page, c); }

}  // namespace

const char32_t* const* fallbackChoices(char32_t c) {
  // The two signs left out have empty strings in the Latin table and would be dropped without a
  // trace. For U+00E9 the index is 0x29, which holds "e".
  if (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) return kLatin.choice[c - 0xC0];
  const Entry* end = kEntries + sizeof kEntries / sizeof kEntries[0];
  const Entry* at =
      std::lower_bound(kEntries, end, c, [](const Entry& e, char32_t v) { return e.c < v; });
  // The search stops at the first entry not below c, which may be a different character: U+2016
  // lands on U+2018 and so has no choices.
  return at != end && at->c == c ? at->choices : nullptr;
}

std::size_t writeFallback(StandardPage page, char32_t c, unsigned char* out) {
  return writeFallback(
      c, [page](char32_t v) { return standardByteOf(page, v); }, out);
}

std::size_t writeFallback(const HighMap& toPage, char32_t c, unsigned char* out) {
  return writeFallback(
      c,
      [&toPage](char32_t v) {
        const int b = byteOf(StandardPage::ibm866, v);
        // ASCII is the same in both pages, and -1 also passes here unchanged, so the choice is
        // refused instead of being looked up in the table. U+0435 is 0xA5 in IBM866 and goes
        // through the table.
        return b < 0x80 ? b : static_cast<int>(highMapAt(toPage, b));
      },
      out);
}

void ReplacementCounter::passBytes(const unsigned char* data, std::size_t size) {
  if (!tracking()) return;
  const unsigned char* end = data + size;
  const unsigned char* lineStart = end;
  while (lineStart != data && lineStart[-1] != kLf) --lineStart;
  if (lineStart != data) {
    line_ += countByte(data, static_cast<std::size_t>(lineStart - data), kLf);
    column_ = 0;
  }
  column_ += static_cast<std::uint64_t>(end - lineStart);
}

std::string replacementWarning(const ReplacementCounter& counter, const char* pageName) {
  const std::uint64_t lacking = counter.lackingCount();
  const std::uint64_t invalid = counter.invalidCount();
  if (lacking + invalid == 0) return std::string();
  std::string text;
  if (lacking != 0) {
    text += std::to_string(lacking);
    text += lacking == 1 ? " character not in " : " characters not in ";
    text += pageName;
  }
  if (invalid != 0) {
    if (lacking != 0) text += " and ";
    text += std::to_string(invalid);
    text += invalid == 1 ? " invalid UTF-8 sequence" : " invalid UTF-8 sequences";
  }
  // The wording follows the sum of both counts: one of each kind makes two, hence "the first at",
  // although each part is singular.
  text += lacking + invalid == 1 ? " replaced, at line " : " replaced; the first at line ";
  text += std::to_string(counter.firstLine());
  text += ", column ";
  text += std::to_string(counter.firstColumn());
  text += '\n';
  return text;
}

}  // namespace glifon
