#ifndef GLIFON_DETECT_MODEL_ALPHABET_H_
#define GLIFON_DETECT_MODEL_ALPHABET_H_

// The small alphabet the letter-pair model reads a text in. Each character becomes one code:
// its class in the low seven bits and, for a letter, 0x80 when it is upper case. The classes:
//   0        a space, tab or line end (a text also starts and ends with one)
//   1..33    the Russian letters а..я, then ё, folded to lower case
//   34..59   the Latin letters a..z, folded to lower case
//   60       a digit            61  . , : ; ! ?         62  other ASCII signs
//   63       punctuation beside words (no-break space, soft hyphen, « », ¡ ¿, U+2000..U+206F)
//   64       an accented Latin letter (U+00C0..U+024F)
//   65       any other Cyrillic letter (U+0400..U+052F)
//   66       a control character, a C1 control or U+FFFD
//   67       anything else (box drawing, mathematics, other scripts)
//   68       the signs beside digits (° ± § × ÷, currency, №)
// scripts/model_alphabet.py holds the same rules for the training; the two must agree.

#include <cstdint>

namespace glifon {

constexpr int kModelClassCount = 69;
constexpr int kModelSpace = 0;
constexpr int kModelFirstRussian = 1;
constexpr int kModelFirstLatin = 34;
constexpr int kModelDigit = 60;
constexpr int kModelStop = 61;
constexpr int kModelSymbol = 62;
constexpr int kModelSign = 63;
constexpr int kModelLatinExt = 64;
constexpr int kModelOtherCyrillic = 65;
constexpr int kModelControl = 66;
constexpr int kModelOther = 67;
constexpr int kModelSymbolSign = 68;
constexpr std::uint8_t kModelUpper = 0x80;

namespace model_alphabet_detail {

// Punctuation that stands beside words: the no-break space, the soft hyphen, the guillemets,
// the inverted marks, the general punctuation (dashes, quotes, the ellipsis) but for the
// daggers, which mark a footnote and open no word.
constexpr bool isSign(char32_t c) {
  return c == 0xA0 || c == 0xA1 || c == 0xAB || c == 0xAD || c == 0xBB || c == 0xBF ||
         (c >= 0x2000 && c <= 0x206F && c != 0x2020 && c != 0x2021);
}

// The signs that stand beside digits, not inside words: of the Latin-1 half the currency
// signs, the section sign, degree, plus-minus, the small figures, micro and the fractions,
// × and ÷; the currency block and the letterlike one (numero, degrees Celsius) but for the
// trade mark. The Latin-1 half's other signs (© ® ¦ ¨ ¬ · ...) stand nowhere in particular.
constexpr bool isSymbolSign(char32_t c) {
  return (c >= 0xA2 && c <= 0xA5) || c == 0xA7 || (c >= 0xB0 && c <= 0xB3) || c == 0xB5 ||
         c == 0xB9 || (c >= 0xBC && c <= 0xBE) || c == 0xD7 || c == 0xF7 ||
         (c >= 0x20A0 && c <= 0x20CF) || (c >= 0x2100 && c <= 0x214F && c != 0x2122);
}

constexpr std::uint8_t withCase(int cls, bool upper) {
  return static_cast<std::uint8_t>(cls | (upper ? kModelUpper : 0));
}

}  // namespace model_alphabet_detail

// Constant so that the detector's table of codes is made by the compiler.
constexpr std::uint8_t modelCode(char32_t c) {
  using model_alphabet_detail::isSign;
  using model_alphabet_detail::isSymbolSign;
  using model_alphabet_detail::withCase;
  if (c < 0x80) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) return kModelSpace;
    if (c >= 'a' && c <= 'z') return withCase(kModelFirstLatin + static_cast<int>(c - 'a'), false);
    if (c >= 'A' && c <= 'Z') return withCase(kModelFirstLatin + static_cast<int>(c - 'A'), true);
    if (c >= '0' && c <= '9') return kModelDigit;
    switch (c) {
      case '.': case ',': case ':': case ';': case '!': case '?':
        return kModelStop;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) return kModelControl;
    return kModelSymbol;
  }
  if (c >= 0x410 && c <= 0x42F) return withCase(kModelFirstRussian + static_cast<int>(c - 0x410), true);
  if (c >= 0x430 && c <= 0x44F) return withCase(kModelFirstRussian + static_cast<int>(c - 0x430), false);
  if (c == 0x401) return withCase(kModelFirstRussian + 32, true);
  if (c == 0x451) return withCase(kModelFirstRussian + 32, false);
  if (c <= 0x9F || c == 0xFFFD) return kModelControl;
  if (isSign(c)) return kModelSign;
  if (isSymbolSign(c)) return kModelSymbolSign;
  if (c >= 0xC0 && c <= 0xFF) return withCase(kModelLatinExt, c <= 0xDE);
  if (c >= 0x100 && c <= 0x24F) return withCase(kModelLatinExt, c % 2 == 0);
  if (c >= 0x400 && c <= 0x40F) return withCase(kModelOtherCyrillic, true);
  if (c >= 0x450 && c <= 0x45F) return withCase(kModelOtherCyrillic, false);
  if (c >= 0x460 && c <= 0x52F) return withCase(kModelOtherCyrillic, c % 2 == 0);
  return kModelOther;
}

constexpr int modelClass(std::uint8_t code) { return code & 0x7F; }
constexpr bool modelHasCase(int cls) {
  return (cls >= kModelFirstRussian && cls < kModelDigit) || cls == kModelLatinExt ||
         cls == kModelOtherCyrillic;
}
// 0 for a character without case, 1 for a lower-case letter, 2 for an upper-case one.
constexpr int modelCaseState(std::uint8_t code) {
  return modelHasCase(modelClass(code)) ? ((code & kModelUpper) != 0 ? 2 : 1) : 0;
}

}  // namespace glifon

#endif  // GLIFON_DETECT_MODEL_ALPHABET_H_
