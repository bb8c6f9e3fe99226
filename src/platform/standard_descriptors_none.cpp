// Builds whose runtime sees to its standard streams itself.

#include "platform/standard_descriptors.h"

namespace glifon {

StandardDescriptors reopenClosedStandardDescriptors() { return StandardDescriptors(); }

}  // namespace glifon
