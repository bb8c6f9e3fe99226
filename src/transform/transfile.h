#ifndef GLIFON_TRANSFORM_TRANSFILE_H_
#define GLIFON_TRANSFORM_TRANSFILE_H_

#include "cli/options.h"

namespace glifon {

// Finds the transfile `name` (as typed), reads and checks it and returns its map. On failure
// writes the message and ends the process. programArg is argv[0].
TranslationMap loadTransfile(const char* name, const char* programArg);

inline unsigned char translateByte(const TranslationMap& map, int byte) {
  return map[static_cast<unsigned char>(byte)];
}

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_TRANSFILE_H_
