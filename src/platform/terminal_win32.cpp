/*
 * Asks _isatty, whose yes is any nonzero value, not necessarily 1.
 */
#include <io.h>

#include "platform/terminal.h"

namespace glifon {

bool standardInputIsTerminal() { return _isatty(0) != 0; }
bool standardErrorIsTerminal() { return _isatty(2) != 0; }

}  // namespace glifon
