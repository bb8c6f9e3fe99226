/*
 * Turns the page names and option letters users type into CodePage values, and CodePage values
 * back into report names, own-table indexes or standard tables. Parsing, report names and the list
 * in the error message all read one constant table, so a name added there is accepted and listed
 * at once. The letter and standard-page switches are separate and have to be extended by hand.
 */
#include "tables/page_names.h"

#include <array>
#include <cstddef>

namespace glifon {
namespace {

// Names are stored in lower case, because sameName folds only the user's side.
struct PageNames {
  CodePage page;
  const char* report;
  // Further names accepted beside the report name; nullptr ends the list.
  std::array<const char*, 3> aliases;
};

// In the order of the table in page_names.h (the order users read in the message), which is
// not the order of the enum.
constexpr std::array<PageNames, kCodePageKinds> kPages = {{
    {CodePage::koi8, "koi8", {nullptr}},
    {CodePage::cp1251, "cp1251", {nullptr}},
    {CodePage::cp866, "cp866", {nullptr}},
    {CodePage::iso8859_5, "iso8859-5", {nullptr}},
    {CodePage::mac, "mac", {nullptr}},
    {CodePage::koi8r, "koi8-r", {"koi8r", nullptr}},
    {CodePage::windows1251, "windows-1251", {"win1251", nullptr}},
    {CodePage::ibm866, "ibm866", {"866", nullptr}},
    {CodePage::iso88595, "iso-8859-5", {"iso_8859-5", "iso88595", nullptr}},
    {CodePage::macCyrillic, "maccyrillic", {"x-mac-cyrillic", nullptr}},
    {CodePage::utf8, "utf-8", {"utf8", nullptr}},
}};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whole names must match: a hyphen alone separates "iso8859-5", an own table, from "iso-8859-5", a
// standard page.
bool sameName(std::string_view given, const char* known) {
  const std::string_view k(known);
  if (given.size() != k.size()) return false;
  for (std::size_t i = 0; i < k.size(); ++i)
    if (asciiLower(given[i]) != k[i]) return false;
  return true;
}

const PageNames& namesOf(CodePage page) {
  for (const PageNames& p : kPages)
    if (p.page == page) return p;
  return kPages[2];  // not reached: every CodePage is in the table
}

}  // namespace

// An alias can lead to another page than a similar report name: "866" gives ibm866, not cp866. The
// empty name matches no entry, since lengths are compared first.
std::optional<CodePage> parsePageName(std::string_view name) {
  for (const PageNames& p : kPages) {
    if (sameName(name, p.report)) return p.page;
    for (const char* alias : p.aliases) {
      if (alias == nullptr) break;
      if (sameName(name, alias)) return p.page;
    }
  }
  return std::nullopt;
}

const char* reportName(CodePage page) { return namesOf(page).report; }

std::optional<CodePage> pageOfLetter(char letter) {
  switch (letter) {
    case 'd':
    case 'D':
      return CodePage::cp866;
    case 'k':
    case 'K':
      return CodePage::koi8;
    case 'w':
    case 'W':
      return CodePage::cp1251;
    case 'i':
    case 'I':
      return CodePage::iso8859_5;
    case 'm':
    case 'M':
      return CodePage::mac;
    // Upper case only, so 'u' falls through to the default.
    case 'U':
      return CodePage::utf8;
    default:
      return std::nullopt;
  }
}

int ownTableIndex(CodePage page) { return isOwnPage(page) ? static_cast<int>(page) : -1; }

std::optional<StandardPage> standardPageOf(CodePage page) {
  switch (page) {
    case CodePage::koi8r:
      return StandardPage::koi8r;
    case CodePage::windows1251:
      return StandardPage::windows1251;
    case CodePage::ibm866:
      return StandardPage::ibm866;
    case CodePage::iso88595:
      return StandardPage::iso88595;
    case CodePage::macCyrillic:
      return StandardPage::macCyrillic;
    // Own pages and UTF-8 end here, and so would a new enumerator without a case of its own.
    default:
      return std::nullopt;
  }
}

const std::string& knownPageNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::string text = [] {
    std::string list;
    for (const PageNames& p : kPages) {
      if (!list.empty()) list += ", ";
      list += p.report;
      // The first alias opens the bracket and later ones follow a comma: "iso-8859-5 (iso_8859-5,
      // iso88595)".
      const char* separator = " (";
      for (const char* alias : p.aliases) {
        if (alias == nullptr) break;
        list += separator;
        list += alias;
        separator = ", ";
      }
      if (p.aliases[0] != nullptr) list += ')';
    }
    return list;
  }();
  return text;
}

std::string unknownPageMessage(std::string_view name) {
  std::string message = "Unknown code page \"";
  // Appended by length, as a string_view need not end in a zero byte; the name keeps the case it
  // was typed in.
  message.append(name.data(), name.size());
  message += "\"\nKnown code pages: ";
  message += knownPageNames();
  message += '\n';
  return message;
}

}  // namespace glifon
