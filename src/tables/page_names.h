#ifndef GLIFON_TABLES_PAGE_NAMES_H_
#define GLIFON_TABLES_PAGE_NAMES_H_

// Every page the program reads or writes, and the names users give them.
//
//   report name    what it is                        names accepted (any case)
//   koi8           the program's own tables, in the  koi8
//   cp1251         order of the letters "dkwim"      cp1251
//   cp866          (code_tables.h)                   cp866
//   iso8859-5                                        iso8859-5
//   mac                                              mac
//   koi8-r         KOI8-R as iconv has it            koi8-r, koi8r
//   windows-1251   Windows-1251                      windows-1251, win1251
//   ibm866         IBM866                            ibm866, 866
//   iso-8859-5     ISO-8859-5                        iso-8859-5, iso_8859-5, iso88595
//   maccyrillic    Mac Cyrillic, the full table      maccyrillic, x-mac-cyrillic
//   utf-8          UTF-8                             utf-8, utf8
//
// A report line always uses the report name of the page that was used. The option letters
// (k w d i m for input, K W D I M for output, U for UTF-8 output) are the command line's
// business; pageOfLetter only says which page a letter stands for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tables/standard_tables.h"

namespace glifon {

// The first five in the index order of the own code tables, so that static_cast<int> of one of
// them is its index there.
enum class CodePage : std::uint8_t {
  cp866,
  koi8,
  cp1251,
  iso8859_5,
  mac,
  koi8r,
  windows1251,
  ibm866,
  iso88595,
  macCyrillic,
  utf8,
};
constexpr int kCodePageKinds = 11;

// The page a name stands for, compared without regard to ASCII case; nothing for an unknown
// name (the empty name included).
std::optional<CodePage> parsePageName(std::string_view name);

// The name report lines use ("koi8", "windows-1251", "utf-8", ...).
const char* reportName(CodePage page);

// The page an option letter names: k w d i m and K W D I M an own table, U UTF-8; nothing for
// any other character (u included).
std::optional<CodePage> pageOfLetter(char letter);

// One of the five own code tables (index 0..4 in code_tables.h)?
inline bool isOwnPage(CodePage page) { return static_cast<int>(page) < 5; }
// The own code table's index of an own page, -1 for the others.
int ownTableIndex(CodePage page);
// The standard table of one of the five standard pages; nothing for the own pages and UTF-8.
std::optional<StandardPage> standardPageOf(CodePage page);

// Every accepted name, grouped by page in the order above:
// "koi8, cp1251, cp866, iso8859-5, mac, koi8-r (koi8r), windows-1251 (win1251), ..."
const std::string& knownPageNames();

// The message for an unknown name, two lines each ended by a line end:
//   Unknown code page "NAME"
//   Known code pages: koi8, cp1251, ..., utf-8 (utf8)
std::string unknownPageMessage(std::string_view name);

}  // namespace glifon

#endif  // GLIFON_TABLES_PAGE_NAMES_H_
