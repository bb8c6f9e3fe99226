#ifndef GLIFON_DETECT_MODEL_TABLES_H_
#define GLIFON_DETECT_MODEL_TABLES_H_

// The tables of the letter-pair model, written by scripts/build-model into model_tables.inc as
// the constant kModelTables, so that the detector's own tables made from them are constant
// too. All values are natural logarithms of probabilities; see the script for how they are made.

#include "detect/model_alphabet.h"

namespace glifon {

constexpr int kModelTripleClasses = kModelFirstLatin;

struct ModelTables {
  // pair[a][b]: log P(class b follows class a).
  float pair[kModelClassCount][kModelClassCount];
  // caseOf[3 * s2 + s1][upper]: log P(a letter's case | the case states of the two characters
  // before it), states 0 no letter, 1 lower case, 2 upper case.
  float caseOf[9][2];
  // single[b]: log P(class b), the cheap rating of the prefilter.
  float single[kModelClassCount];
  // lone[b]: log P(class b follows a capital letter that starts a word). For a character
  // without case it stands in for the letter's own pair or triple: a capital standing alone (a
  // unit such as "Б", an initial, an abbreviation) is followed by a space or a sign whichever
  // letter it is, while the same letter in lower case alone is a rare word.
  float lone[kModelClassCount];
  // triple[kModelTripleClasses * a + b][c]: log P(class c | classes a, b) in hundredths, for
  // a space and the Russian letters (classes below kModelTripleClasses).
  short triple[kModelTripleClasses * kModelTripleClasses][kModelTripleClasses];
};

#include "detect/model_tables.inc"

const ModelTables& modelTables();

}  // namespace glifon

#endif  // GLIFON_DETECT_MODEL_TABLES_H_
