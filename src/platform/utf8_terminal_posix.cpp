// The POSIX answer: isatty on standard output, and the codeset of the locale the environment
// names for LC_CTYPE, read from a locale object of its own rather than by setlocale, which
// would change the whole process's character handling.

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include "platform/utf8_terminal.h"

namespace glifon {

bool userLocaleIsUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;  // the locale is not installed
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && isUtf8CharsetName(codeset);
  freelocale(locale);
  return utf8;
}

bool standardOutputIsUtf8Terminal() { return isatty(STDOUT_FILENO) == 1 && userLocaleIsUtf8(); }

}  // namespace glifon
