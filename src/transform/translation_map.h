#ifndef GLIFON_TRANSFORM_TRANSLATION_MAP_H_
#define GLIFON_TRANSFORM_TRANSLATION_MAP_H_

#include <array>

namespace glifon {

// Replacement for every byte value 0..255, read from a transfile.
using TranslationMap = std::array<unsigned char, 256>;

inline unsigned char translateByte(const TranslationMap& map, int byte) {
  return map[static_cast<unsigned char>(byte)];
}

}  // namespace glifon

#endif  // GLIFON_TRANSFORM_TRANSLATION_MAP_H_
