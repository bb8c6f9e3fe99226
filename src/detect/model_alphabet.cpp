/*
 * Samples each class of modelCode at compile time, so that a moved range or reordered test stops
 * the build; nothing here runs.
 */
#include "detect/model_alphabet.h"

// modelCode is constant (model_alphabet.h); these checks hold it to the classes the training
// script gives the same characters.

namespace glifon {

static_assert(modelCode(U' ') == kModelSpace && modelCode(U'\n') == kModelSpace, "spaces");
static_assert(modelCode(U'\u0430') == kModelFirstRussian, "small a");
// 0x42F - 0x410 = 31, so class 32, and 0xA0 with the case bit.
static_assert(modelCode(U'\u042F') == ((kModelFirstRussian + 31) | kModelUpper), "capital ya");
// U+0401 also lies in the other-Cyrillic range, so modelCode must test it first to give class 33,
// not 65.
static_assert(modelCode(U'\u0401') == ((kModelFirstRussian + 32) | kModelUpper), "capital yo");
static_assert(modelCode(U'z') == kModelFirstLatin + 25, "small z");
static_assert(modelCode(U'7') == kModelDigit && modelCode(U'?') == kModelStop, "digits, stops");
static_assert(modelCode(U'#') == kModelSymbol && modelCode(U'\u00AB') == kModelSign, "signs");
static_assert(modelCode(U'\u00C9') == (kModelLatinExt | kModelUpper), "accented capital");
static_assert(modelCode(U'\u0456') == kModelOtherCyrillic, "other Cyrillic");
static_assert(modelCode(U'\uFFFD') == kModelControl && modelCode(0x85) == kModelControl, "controls");
static_assert(modelCode(U'\u2500') == kModelOther, "box drawing");
// U+00D7 sits among the accented letters, so isSymbolSign has to be asked before that range.
static_assert(modelCode(U'\u00B0') == kModelSymbolSign &&
                  modelCode(U'\u00D7') == kModelSymbolSign &&
                  modelCode(U'\u2116') == kModelSymbolSign,
              "signs beside digits");
// U+2122 and U+2021 are cut out of the sign ranges around them and fall through to the last
// return.
static_assert(modelCode(U'\u00AE') == kModelOther && modelCode(U'\u00A6') == kModelOther &&
                  modelCode(U'\u2122') == kModelOther && modelCode(U'\u2021') == kModelOther,
              "other signs");
static_assert(modelCode(U'\u00BB') == kModelSign && modelCode(U'\u2014') == kModelSign,
              "punctuation beside words");

}  // namespace glifon
