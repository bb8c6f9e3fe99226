#ifndef GLIFON_DETECT_DECODE_CATALOGUE_H_
#define GLIFON_DETECT_DECODE_CATALOGUE_H_

#include <vector>

#include "tables/code_tables.h"

namespace glifon {

// One candidate decode of the input into cp866.
struct DecodeEntry {
  short rating = 0;
  char name[7] = {};
  const HighMap* map = nullptr;  // none for three-pair chains
};

struct DecodeCatalogue {
  std::vector<DecodeEntry> entries;
};

// Builds the inverse tables and the catalogue of every decode over the first triedCount
// code pages.
DecodeCatalogue buildDecodeCatalogue(int triedCount);

}  // namespace glifon

#endif  // GLIFON_DETECT_DECODE_CATALOGUE_H_
