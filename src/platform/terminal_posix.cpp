/*
 * Asks isatty about descriptors 0 and 2, keeping no state.
 */
#include <unistd.h>

#include "platform/terminal.h"

namespace glifon {

bool standardInputIsTerminal() { return isatty(0) == 1; }
bool standardErrorIsTerminal() { return isatty(2) == 1; }

}  // namespace glifon
