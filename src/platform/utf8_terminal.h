#ifndef GLIFON_PLATFORM_UTF8_TERMINAL_H_
#define GLIFON_PLATFORM_UTF8_TERMINAL_H_

// Whether text for standard output is best written as UTF-8 when no output page is named:
// standard output is a terminal and the character set of the user's locale (LC_ALL, else
// LC_CTYPE, else LANG) is UTF-8. Into files and pipes the output stays cp866.
//
// The POSIX build asks the system; the NT, OS/2 and DOS builds answer false, so their consoles
// keep cp866.
//
// Asking changes nothing in the process: the locale is looked up as a locale object of its
// own (newlocale) and freed again, so the C library's classification, case mapping and number
// formatting stay those of the "C" locale the program runs in.

#include <cstddef>
#include <string_view>

namespace glifon {

// Standard output is a terminal and the user's locale's character set is UTF-8.
bool standardOutputIsUtf8Terminal();

// The character set of the user's locale, as the environment gives it, is UTF-8. False where
// the build cannot tell, and when the named locale is not installed.
bool userLocaleIsUtf8();

// A character set name that means UTF-8 ("UTF-8", "utf8", any case).
inline bool isUtf8CharsetName(std::string_view name) {
  if (name.size() != 4 && name.size() != 5) return false;
  const std::string_view expected = name.size() == 5 ? "utf-8" : "utf8";
  for (std::size_t k = 0; k < name.size(); ++k) {
    const char c =
        name[k] >= 'A' && name[k] <= 'Z' ? static_cast<char>(name[k] - 'A' + 'a') : name[k];
    if (c != expected[k]) return false;
  }
  return true;
}

}  // namespace glifon

#endif  // GLIFON_PLATFORM_UTF8_TERMINAL_H_
