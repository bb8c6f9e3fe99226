/*
 * Checks the tables between the bytes of the standard 8-bit pages and Unicode, in both directions.
 * The forward reading, unicodeOf, is held against the C library's iconv byte by byte; the reverse,
 * byteOf, is held against a map built from the forward reading and then against iconv as well.
 * Pages that the local iconv does not know lose only the iconv comparison, and the hand-picked
 * values at the end need no iconv at all.
 */
#include "tables/standard_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <map>
#include <string>

namespace glifon {
namespace {

constexpr StandardPage kAllPages[] = {StandardPage::koi8r,       StandardPage::windows1251,
                                      StandardPage::ibm866,      StandardPage::iso88595,
                                      StandardPage::macCyrillic, StandardPage::latin1,
                                      StandardPage::windows1252};
// The tests loop over kAllPages, so a page added to the tables but not to this list has to stop
// the build.
static_assert(sizeof(kAllPages) / sizeof(kAllPages[0]) == kStandardPageCount);

// One conversion descriptor of the C library's iconv, closed when the test is done.
class Iconv {
 public:
  // iconv_open takes the target first and the source second, and reports failure as -1 cast to
  // iconv_t, not as null, which is why ok() compares with that value. Callers check ok() before
  // convert().
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the input whole; false when iconv rejects any of it.
  bool convert(const std::string& in, std::string* out) {
    // Null buffers put the descriptor back in its initial state, so a rejected input can't affect
    // the next conversion.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv wants a pointer to non-const characters, so it works on a copy.
    std::string input = in;
    // The tests convert one character at a time, at most four bytes of output. A result beyond 64
    // bytes would make iconv fail and convert() return false.
    char buffer[64];
    char* inPtr = input.data();
    std::size_t inLeft = input.size();
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      return false;
    // A call without input writes out whatever the converter still holds back.
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
      return false;
    out->assign(buffer, static_cast<std::size_t>(outPtr - buffer));
    return inLeft == 0;
  }

 private:
  iconv_t cd_;
};

// Big-endian order is written out and named in the encoding, so no byte-order mark is involved.
// U+0401 becomes 00 00 04 01.
std::string utf32be(char32_t c) {
  return {static_cast<char>(c >> 24), static_cast<char>((c >> 16) & 0xFF),
          static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
}

// Needs four bytes. Each goes through unsigned char first, since a signed char of 0x80 or more
// would be sign-extended and spoil the higher bits.
char32_t fromUtf32be(const std::string& s) {
  return (static_cast<char32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<char32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<char32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<unsigned char>(s[3]);
}

// The bytes each page leaves undefined, which the tables read as C1 controls.
bool undefinedInPage(StandardPage page, int byte) {
  if (page == StandardPage::windows1251) return byte == 0x98;
  if (page == StandardPage::windows1252)
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
  return false;
}

TEST(StandardTablesTest, EveryByteAsIconvReadsIt) {
  // Pages unknown to iconv are collected, not skipped at once, so that the remaining pages still
  // get checked.
  std::string missing;
  for (StandardPage page : kAllPages) {
    Iconv toUnicode("UTF-32BE", iconvName(page));
    if (!toUnicode.ok()) {
      missing += std::string(" ") + iconvName(page);
      continue;
    }
    for (int b = 0; b < 256; ++b) {
      const unsigned char byte = static_cast<unsigned char>(b);
      std::string out;
      const bool converted = toUnicode.convert(std::string(1, static_cast<char>(byte)), &out);
      // For such a byte iconv must refuse and the table must give the code point of equal value,
      // as 0x98 gives U+0098 in windows-1251. If iconv starts to convert it, the failure tells
      // that the list above is out of step.
      if (undefinedInPage(page, b)) {
        EXPECT_FALSE(converted) << iconvName(page) << " now defines byte " << b;
        EXPECT_EQ(unicodeOf(page, byte), static_cast<char32_t>(b)) << iconvName(page);
        continue;
      }
      ASSERT_TRUE(converted && out.size() == 4) << iconvName(page) << " byte " << b;
      EXPECT_EQ(unicodeOf(page, byte), fromUtf32be(out)) << iconvName(page) << " byte " << b;
      EXPECT_EQ(standardTable(page)[byte], fromUtf32be(out)) << iconvName(page) << " byte " << b;
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "iconv lacks" << missing;
}

// byteOf against a plain map built from the forward table, for every code point of the BMP and
// a few beyond it; and against iconv's writing for every character the page has.
TEST(StandardTablesTest, ByteOfIsTheInverseOfTheTable) {
  for (StandardPage page : kAllPages) {
    std::map<char32_t, int> reference;
    for (int b = 0; b < 256; ++b) {
      const char32_t c = unicodeOf(page, static_cast<unsigned char>(b));
      // Two bytes with one code point would leave byteOf without a single right answer.
      EXPECT_EQ(reference.count(c), 0u) << iconvName(page) << " has two bytes for " << c;
      reference[c] = b;
    }
    EXPECT_EQ(reference.size(), 256u);
    for (char32_t c = 0; c <= 0x10000; ++c) {
      const auto it = reference.find(c);
      // ASSERT stops at the first mismatch, where EXPECT could print tens of thousands.
      ASSERT_EQ(byteOf(page, c), it == reference.end() ? -1 : it->second)
          << iconvName(page) << " U+" << std::hex << static_cast<unsigned>(c);
    }
    // 0x10401 has the low 16 bits of Ё, U+0401, so a lookup that cut the value to 16 bits would
    // wrongly find a byte. The last two values lie beyond the Unicode range.
    for (char32_t c : {char32_t{0x10000}, char32_t{0x10401}, char32_t{0x10FFFF}, char32_t{0x110000},
                       char32_t{0xFFFFFFFF}})
      EXPECT_EQ(byteOf(page, c), -1);

    Iconv fromUnicode(iconvName(page), "UTF-32BE");
    if (!fromUnicode.ok()) continue;
    for (const auto& [c, b] : reference) {
      // iconv has no such character in the page, so there is nothing to compare.
      if (undefinedInPage(page, b)) continue;
      std::string out;
      ASSERT_TRUE(fromUnicode.convert(utf32be(c), &out)) << iconvName(page) << " " << c;
      EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << iconvName(page) << " " << c;
    }
  }
}

struct Spot {
  StandardPage page;
  int byte;
  char32_t codePoint;
};

// A few values a reader can check by eye: the letters, Ё ё, and the signs the issue names.
TEST(StandardTablesTest, SpotValues) {
  const Spot spots[] = {
      {StandardPage::koi8r, 0xC1, U'а'},       {StandardPage::koi8r, 0xE1, U'А'},
      {StandardPage::koi8r, 0xA3, U'ё'},       {StandardPage::koi8r, 0xB3, U'Ё'},
      {StandardPage::windows1251, 0xE0, U'а'}, {StandardPage::windows1251, 0xA8, U'Ё'},
      {StandardPage::windows1251, 0xB8, U'ё'}, {StandardPage::windows1251, 0xAB, U'«'},
      {StandardPage::windows1251, 0xBB, U'»'}, {StandardPage::windows1251, 0x97, U'—'},
      {StandardPage::windows1251, 0x85, U'…'}, {StandardPage::windows1251, 0xB9, U'№'},
      {StandardPage::windows1251, 0x88, U'€'}, {StandardPage::windows1251, 0x98, 0x98},
      {StandardPage::ibm866, 0xA0, U'а'},      {StandardPage::ibm866, 0xF0, U'Ё'},
      {StandardPage::ibm866, 0xFC, U'№'},      {StandardPage::ibm866, 0xB3, U'│'},
      {StandardPage::iso88595, 0xD0, U'а'},    {StandardPage::iso88595, 0xA1, U'Ё'},
      {StandardPage::iso88595, 0xF0, U'№'},    {StandardPage::macCyrillic, 0x80, U'А'},
      {StandardPage::macCyrillic, 0xE0, U'а'}, {StandardPage::macCyrillic, 0xDF, U'я'},
      {StandardPage::macCyrillic, 0xDD, U'Ё'}, {StandardPage::macCyrillic, 0xDE, U'ё'},
      {StandardPage::latin1, 0xD0, U'Ð'},      {StandardPage::latin1, 0x80, 0x80},
      {StandardPage::windows1252, 0x80, U'€'}, {StandardPage::windows1252, 0x9F, U'Ÿ'},
      {StandardPage::windows1252, 0x81, 0x81}, {StandardPage::windows1252, 0x9D, 0x9D},
  };
  for (const Spot& s : spots) {
    EXPECT_EQ(unicodeOf(s.page, static_cast<unsigned char>(s.byte)), s.codePoint)
        << iconvName(s.page) << " byte " << s.byte;
    EXPECT_EQ(byteOf(s.page, s.codePoint), s.byte) << iconvName(s.page);
  }
  // A character the page lacks gives -1, even where a similar sign exists; choosing a substitute
  // is not byteOf's work.
  EXPECT_EQ(byteOf(StandardPage::ibm866, U'«'), -1);
  EXPECT_EQ(byteOf(StandardPage::koi8r, U'№'), -1);
  EXPECT_EQ(byteOf(StandardPage::latin1, U'а'), -1);
}

}  // namespace
}  // namespace glifon
