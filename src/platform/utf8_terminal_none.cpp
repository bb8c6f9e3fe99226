// Builds whose consoles keep cp866 (NT, OS/2, DOS): no terminal default.

#include "platform/utf8_terminal.h"

namespace glifon {

bool userLocaleIsUtf8() { return false; }

bool standardOutputIsUtf8Terminal() { return false; }

}  // namespace glifon
