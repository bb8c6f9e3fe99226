/*
 * Pins how a code page is named on the way in and on the way out: the names and option letters
 * that select it, the name reported for it, and the message for a name nobody knows. It also fixes
 * the split between own pages, which have a table index, and standard pages, which have a
 * StandardPage; utf8 has neither. The cases are plain tables walked by loops, so a new alias needs
 * a row here and a change in the expected message.
 */
#include "tables/page_names.h"

#include <gtest/gtest.h>

#include <string>

namespace glifon {
namespace {

struct NameCase {
  const char* name;
  CodePage page;
};

TEST(PageNamesTest, EveryAcceptedNameInAnyCase) {
  // Similar names can select different pages: "koi8", "cp1251" and "cp866" are own pages, while
  // "koi8-r", "windows-1251" and "ibm866" are standard ones.
  const NameCase cases[] = {
      {"koi8", CodePage::koi8},
      {"cp1251", CodePage::cp1251},
      {"cp866", CodePage::cp866},
      {"iso8859-5", CodePage::iso8859_5},
      {"mac", CodePage::mac},
      {"koi8-r", CodePage::koi8r},
      {"koi8r", CodePage::koi8r},
      {"windows-1251", CodePage::windows1251},
      {"win1251", CodePage::windows1251},
      {"ibm866", CodePage::ibm866},
      {"866", CodePage::ibm866},
      {"iso-8859-5", CodePage::iso88595},
      {"iso_8859-5", CodePage::iso88595},
      {"iso88595", CodePage::iso88595},
      {"maccyrillic", CodePage::macCyrillic},
      {"x-mac-cyrillic", CodePage::macCyrillic},
      {"utf-8", CodePage::utf8},
      {"utf8", CodePage::utf8},
  };
  for (const NameCase& c : cases) {
    std::string upper = c.name;
    // Only ASCII letters are shifted; digits, hyphens and underscores stay. From "koi8-r" come
    // "KOI8-R" and, below, "Koi8-r", while "866" simply gets tried three times.
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    std::string mixed = c.name;
    if (mixed[0] >= 'a' && mixed[0] <= 'z') mixed[0] = static_cast<char>(mixed[0] - 'a' + 'A');
    for (const std::string& name : {std::string(c.name), upper, mixed}) {
      const std::optional<CodePage> page = parsePageName(name);
      // This has to be an ASSERT, because the next line dereferences the optional.
      ASSERT_TRUE(page.has_value()) << name;
      EXPECT_EQ(*page, c.page) << name;
    }
  }
}

TEST(PageNamesTest, UnknownNames) {
  // Near misses show that nothing is trimmed, completed or guessed: a trailing space, a bare
  // prefix or another separator is refused, and option letters are not names.
  const char* unknown[] = {"",        "k",       "K",          "U",       "u",
                           "koi",     "koi8 ",   " koi8",      "koi8-u",  "cp 866",
                           "utf-16",  "utf_8",   "iso-8859-1", "latin1",  "windows-1252",
                           "ibm-866", "mac-cyr", "utf-88",     "\xD0\xBA"};
  for (const char* name : unknown) EXPECT_FALSE(parsePageName(name).has_value()) << name;
  // A name is taken whole: a NUL inside it is not an end.
  EXPECT_FALSE(parsePageName(std::string_view("koi8\0x", 6)).has_value());
}

TEST(PageNamesTest, ReportNamesAndTheirPages) {
  struct Report {
    CodePage page;
    const char* name;
    // It is -1 for a page without an own table, and isOwnPage is expected to agree with its sign.
    int ownIndex;
    std::optional<StandardPage> standard;
  };
  const Report reports[] = {
      {CodePage::cp866, "cp866", 0, std::nullopt},
      {CodePage::koi8, "koi8", 1, std::nullopt},
      {CodePage::cp1251, "cp1251", 2, std::nullopt},
      {CodePage::iso8859_5, "iso8859-5", 3, std::nullopt},
      {CodePage::mac, "mac", 4, std::nullopt},
      {CodePage::koi8r, "koi8-r", -1, StandardPage::koi8r},
      {CodePage::windows1251, "windows-1251", -1, StandardPage::windows1251},
      {CodePage::ibm866, "ibm866", -1, StandardPage::ibm866},
      {CodePage::iso88595, "iso-8859-5", -1, StandardPage::iso88595},
      {CodePage::macCyrillic, "maccyrillic", -1, StandardPage::macCyrillic},
      {CodePage::utf8, "utf-8", -1, std::nullopt},
  };
  // A new kind of page stops the build until it gets a row here.
  static_assert(sizeof(reports) / sizeof(reports[0]) == kCodePageKinds);
  for (const Report& r : reports) {
    EXPECT_STREQ(reportName(r.page), r.name);
    // A reported name must be accepted as input and lead back to the same page. An empty optional
    // compares unequal, so a refused name fails too.
    EXPECT_EQ(parsePageName(r.name), r.page) << r.name;
    EXPECT_EQ(isOwnPage(r.page), r.ownIndex >= 0) << r.name;
    EXPECT_EQ(ownTableIndex(r.page), r.ownIndex) << r.name;
    EXPECT_EQ(standardPageOf(r.page), r.standard) << r.name;
  }
}

TEST(PageNamesTest, OptionLetters) {
  const struct {
    // The letters d, k, w, i and m work in both cases, but only the capital U selects utf8.
    char letter;
    std::optional<CodePage> page;
  } letters[] = {
      {'d', CodePage::cp866},     {'D', CodePage::cp866},     {'k', CodePage::koi8},
      {'K', CodePage::koi8},      {'w', CodePage::cp1251},    {'W', CodePage::cp1251},
      {'i', CodePage::iso8859_5}, {'I', CodePage::iso8859_5}, {'m', CodePage::mac},
      {'M', CodePage::mac},       {'U', CodePage::utf8},      {'u', std::nullopt},
      {'r', std::nullopt},        {'l', std::nullopt},        {'n', std::nullopt},
      {'q', std::nullopt},        {'\0', std::nullopt},
  };
  for (const auto& l : letters) EXPECT_EQ(pageOfLetter(l.letter), l.page) << l.letter;
}

TEST(PageNamesTest, MessageForAnUnknownName) {
  // Names in parentheses are further spellings of the name before them. Together the list holds
  // the 18 names of the first test.
  EXPECT_EQ(knownPageNames(),
            "koi8, cp1251, cp866, iso8859-5, mac, koi8-r (koi8r), windows-1251 (win1251), "
            "ibm866 (866), iso-8859-5 (iso_8859-5, iso88595), maccyrillic (x-mac-cyrillic), "
            "utf-8 (utf8)");
  EXPECT_EQ(unknownPageMessage("utf-16"),
            "Unknown code page \"utf-16\"\nKnown code pages: " + knownPageNames() + "\n");
  // An empty name is still quoted, so the message shows that nothing was given.
  EXPECT_EQ(unknownPageMessage(""),
            "Unknown code page \"\"\nKnown code pages: " + knownPageNames() + "\n");
}

}  // namespace
}  // namespace glifon
