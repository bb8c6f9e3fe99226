// The program as users run it: no test seams.

#include "platform/test_seam.h"

namespace glifon {

bool seamsActive() { return false; }
void reachSeamPoint(SeamPoint) {}
bool seamIdentitiesDiffer() { return false; }
bool seamUnnamedFilesOff() { return false; }
bool seamSpaceReservationOff() { return false; }
bool seamProgressAtOnce() { return false; }

}  // namespace glifon
