/*
 * Checks the texts that a batch run shows for a file: the name listed for its decode, and messages
 * with the file's name before each line. Listed names are tested twice, first against a short
 * table written by hand, then over a whole catalogue against names rebuilt here from the decode
 * maps and steps. Both tests turn letters into decodes through the same helper.
 */
#include "run/batch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "detect/decode_catalogue.h"

namespace glifon {
namespace {

// A failed parse is recorded without stopping the test, as a function that returns a value cannot
// use ASSERT; the caller then goes on with whatever decode was left.
Decode named(const char* letters) {
  Decode decode;
  EXPECT_TRUE(parseDecodeName(letters, &decode)) << letters;
  return decode;
}

// Letters go in pairs, from and to: "kwwd" is kw, then wd, and lists as "koi8->cp1251,
// cp1251->cp866".
TEST(ListedName, PagesChainsAndTheSpecialTable) {
  const struct {
    const char* letters;
    const char* name;
  } cases[] = {
      {"kd", "koi8-r"},
      {"wd", "windows-1251"},
      {"dd", "ibm866"},
      {"id", "iso-8859-5"},
      // iso8859-5's table is its own inverse: the other direction is the same decode.
      {"di", "iso-8859-5"},
      {"md", "mac"},
      {"dk", "cp866->koi8"},
      {"kwwd", "koi8->cp1251, cp1251->cp866"},
      {"dwdkwd", "cp866->cp1251, cp866->koi8, cp1251->cp866"},
      {"s", "special koi8r->cp866"},
  };
  for (const auto& c : cases) EXPECT_EQ(listedName(named(c.letters)), c.name) << c.letters;
}

// Over the whole catalogue, against a plain reference: a page's name exactly for a decode
// whose map is that page's own decode's, the catalogue's steps otherwise.
TEST(ListedName, EveryDecodeOfTheCatalogue) {
  const char* const kPages[][2] = {
      {"kd", "koi8-r"}, {"wd", "windows-1251"}, {"dd", "ibm866"},
      {"id", "iso-8859-5"}, {"md", "mac"}};
  const DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  std::set<std::string> pageNames;
  for (const DecodeEntry& entry : catalogue.entries) {
    const Decode& decode = entry.decode;
    std::string expected;
    // Only a single step can earn a page's name: kwwd has the same map as kd, yet is listed by its
    // steps.
    if (decode.kind == DecodeKind::kChain && decode.stepCount == 1) {
      for (const auto& page : kPages) {
        // Maps are compared, not letters, so di matches id and is expected as "iso-8859-5".
        if (decodeMap(decode) == decodeMap(named(page[0]))) expected = page[1];
      }
    }
    if (expected.empty() && decode.kind == DecodeKind::kChain) {
      for (int s = 0; s < decode.stepCount; ++s) {
        const DecodeStep& step = decode.steps[static_cast<std::size_t>(s)];
        if (s > 0) expected += ", ";
        expected += std::string(codePageName(ownTableIndex(step.from))) + "->" +
                    codePageName(ownTableIndex(step.to));
      }
    }
    if (decode.kind == DecodeKind::kSpecial) expected = SpecialTables[decode.special].name;
    // Names built from steps hold "->" and page names do not, which tells the two apart here.
    if (decode.kind == DecodeKind::kChain && expected.find("->") == std::string::npos) {
      pageNames.insert(expected);
    }
    EXPECT_EQ(listedName(decode), expected) << decodeName(decode);
  }
  // Equal sets mean that each of the five pages turned up in the catalogue, so no page's branch
  // went untested.
  EXPECT_EQ(pageNames, (std::set<std::string>{"ibm866", "koi8-r", "windows-1251", "iso-8859-5",
                                              "mac"}));
}

// Empty text stays empty, an empty line still gets the name, and a last line without an end gains
// one.
TEST(PrefixLines, EveryLineGetsTheName) {
  const struct {
    std::string text;
    std::string prefixed;
  } cases[] = {
      {"", ""},
      {"input koi8->cp866, output cp866\n", "a.txt: input koi8->cp866, output cp866\n"},
      {"Can not open input file a.txt\nNo such file or directory\n",
       "a.txt: Can not open input file a.txt\na.txt: No such file or directory\n"},
      {"no line end", "a.txt: no line end\n"},
      {"\n", "a.txt: \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(prefixLines("a.txt", c.text), c.prefixed);
}

}  // namespace
}  // namespace glifon
