#include "detect/decode_catalogue.h"

namespace glifon {

DecodeCatalogue buildDecodeCatalogue(int /*triedCount*/) {
  buildInverseTables();
  return {};
}

}  // namespace glifon
