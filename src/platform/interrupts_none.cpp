// Builds that write every output in place: nothing is left behind for an interrupt to clean.

#include "platform/interrupts.h"

namespace glifon {

void guardInterrupts() {}
void setInterruptRemoval(const char*) {}
void setInterruptKeep(const char*) {}
InterruptsHeld::InterruptsHeld() : saved_() {}
InterruptsHeld::~InterruptsHeld() {}

}  // namespace glifon
