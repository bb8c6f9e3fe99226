#include "detect/rating.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "detect/ranking_reference.h"
#include "detect/recode.h"
#include "detect/russian_text.h"

namespace glifon {
namespace {

// A histogram whose most frequent bytes are these, in this order.
Histogram histogramWithTop(const std::vector<int>& bytes) {
  Histogram histogram;
  resetHistogram(histogram);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    histogram.records[static_cast<std::size_t>(bytes[i] - 0x80)].count =
        static_cast<std::int64_t>(1000 - 10 * i);
  }
  return histogram;
}

// The bytes of the Signature after one pair step.
std::vector<int> signatureThrough(char x, char y) {
  std::vector<int> bytes;
  for (int p = 0; p < kSignatureLength; ++p) {
    bytes.push_back(recode::throughPair(Signature[static_cast<std::size_t>(p)], x, y));
  }
  return bytes;
}

TopLetters topLettersOf(const std::string& bytes) {
  Histogram histogram = recode::histogramOf(bytes);
  return fillTopLetters(histogram);
}

int ratingOf(const DecodeCatalogue& catalogue, const char* name) {
  for (const DecodeEntry& entry : catalogue.entries) {
    if (std::strcmp(entry.name, name) == 0) return entry.rating;
  }
  ADD_FAILURE() << "no entry " << name;
  return 0;
}

int positionOf(const DecodeCatalogue& catalogue, const char* name) {
  for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
    if (std::strcmp(catalogue.entries[i].name, name) == 0) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no entry " << name;
  return -1;
}

int countRated(const DecodeCatalogue& catalogue, int rating) {
  return static_cast<int>(
      std::count_if(catalogue.entries.begin(), catalogue.entries.end(),
                    [rating](const DecodeEntry& e) { return e.rating == rating; }));
}

TEST(Histogram, CompareCountsIsSignedAndWide) {
  const HistogramRecord many{3'000'000'000LL, 0x80};
  const HistogramRecord few{1, 0x81};
  const HistogramRecord none{0, 0x82};
  EXPECT_EQ(compareCounts(many, few), -1);
  EXPECT_EQ(compareCounts(few, many), 1);
  EXPECT_EQ(compareCounts(few, none), -1);
  EXPECT_EQ(compareCounts(few, HistogramRecord{1, 0x90}), 0);
}

TEST(Histogram, FillTopLettersKeepsEqualCountsInByteOrder) {
  // Three bytes seen, two of them equally often; the rest of the fifteen never occurred.
  std::string text = "abc";
  text += std::string(7, '\xA0') + std::string(5, '\xE0') + std::string(5, '\x90');
  Histogram histogram = recode::histogramOf(text);
  const TopLetters top = fillTopLetters(histogram);
  const TopLetters expected = {0xA0, 0x90, 0xE0, 0x80, 0x81, 0x82, 0x83, 0x84,
                               0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B};
  EXPECT_EQ(top, expected);
  // The counts stay in byte order: the ranking works on a copy.
  const Histogram again = recode::histogramOf(text);
  for (std::size_t k = 0; k < 128; ++k) {
    EXPECT_EQ(histogram.records[k].byte, 0x80 + k);
    EXPECT_EQ(histogram.records[k].count, again.records[k].count);
  }

  Histogram empty;
  resetHistogram(empty);
  const TopLetters first = fillTopLetters(empty);
  EXPECT_EQ(empty.records[0].count, 0);
  for (int p = 0; p < kTopLetterCount; ++p) EXPECT_EQ(first[static_cast<std::size_t>(p)], 0x80 + p);
}

TEST(Histogram, CountsBeyondThirtyTwoBitsStillRankFirst) {
  Histogram histogram;
  resetHistogram(histogram);
  histogram.records[0x50].count = 5'000'000'000LL;  // byte 0xD0
  histogram.records[0x10].count = 2'147'483'647LL;  // byte 0x90
  const TopLetters top = fillTopLetters(histogram);
  EXPECT_EQ(top[0], 0xD0);
  EXPECT_EQ(top[1], 0x90);
}

TEST(Rating, IsCp866Letter) {
  const struct {
    int byte;
    bool letter;
  } cases[] = {{0x7F, false}, {0x80, true},  {0x9F, true},  {0xA0, true},
               {0xAF, true},  {0xB0, false}, {0xDF, false}, {0xE0, true},
               {0xEF, true},  {0xF0, false}, {0xF1, false}, {0xFF, false}};
  for (const auto& c : cases) EXPECT_EQ(isCp866Letter(c.byte), c.letter) << std::hex << c.byte;
}

// The koi8 text whose fifteen most frequent bytes are the koi8 codes of the Signature.
TEST(Rating, WorkedExampleKoi8) {
  const std::vector<int> top = signatureThrough('d', 'k');
  EXPECT_EQ(top, (std::vector<int>{0xCF, 0xC5, 0xC1, 0xCE, 0xC9, 0xD4, 0xD3, 0xCC, 0xD2, 0xD7, 0xCB,
                                   0xCD, 0xC4, 0xD5, 0xD0}));
  Histogram histogram = histogramWithTop(top);
  const TopLetters letters = fillTopLetters(histogram);

  DecodeCatalogue five = buildDecodeCatalogue(5);
  rankDecodes(five, letters);
  EXPECT_EQ(ratingOf(five, "kd"), 30);
  EXPECT_EQ(ratingOf(five, "wd"), 0);
  EXPECT_EQ(ratingOf(five, "id"), 4);
  EXPECT_EQ(ratingOf(five, "s"), 2);
  EXPECT_EQ(ratingOf(five, "dd"), -15);
  EXPECT_EQ(countRated(five, 30), 72);
  EXPECT_STREQ(five.entries[0].name, "kd");
  EXPECT_STREQ(five.entries[1].name, "kwwd");
  for (int i = 0; i < 72; ++i) EXPECT_EQ(five.entries[static_cast<std::size_t>(i)].rating, 30);
  EXPECT_LT(five.entries[72].rating, 30);
  for (const char* chain : {"kiid", "kmmd", "dmkd"}) EXPECT_EQ(ratingOf(five, chain), 30) << chain;

  DecodeCatalogue three = buildDecodeCatalogue(3);
  rankDecodes(three, letters);
  EXPECT_EQ(countRated(three, 30), 2);
  EXPECT_STREQ(three.entries[0].name, "kd");
  EXPECT_STREQ(three.entries[1].name, "kwwd");
  EXPECT_LT(three.entries[2].rating, 30);
}

TEST(Rating, Cp866TextThroughKoi8ToCp866) {
  const std::vector<int> top = signatureThrough('k', 'd');
  EXPECT_EQ(top, (std::vector<int>{0xBC, 0xC9, 0xCD, 0xBD, 0xBB, 0x81, 0x80, 0xC8, 0x9E, 0xD5, 0xD3,
                                   0xBE, 0xD6, 0x96, 0xC6}));
  Histogram histogram = histogramWithTop(top);
  const TopLetters letters = fillTopLetters(histogram);
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  rankDecodes(catalogue, letters);
  EXPECT_EQ(ratingOf(catalogue, "dk"), 30);
  EXPECT_EQ(ratingOf(catalogue, "mk"), 30);
  EXPECT_STREQ(catalogue.entries[0].name, "dk");
  EXPECT_LT(positionOf(catalogue, "dk"), positionOf(catalogue, "mk"));
}

TEST(Rating, Cp866TextRanksDdFirst) {
  Histogram histogram = histogramWithTop(signatureThrough('d', 'd'));
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  rankDecodes(catalogue, fillTopLetters(histogram));
  EXPECT_STREQ(catalogue.entries[0].name, "dd");
  EXPECT_EQ(catalogue.entries[0].rating, 30);
}

TEST(Rating, EqualMapsShareTheirRatingAndKeepBuildOrder) {
  const std::string iso = recode::encodeFor(russian::toCp866(russian::kLetter), "id");
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  rankDecodes(catalogue, topLettersOf(iso));
  EXPECT_EQ(ratingOf(catalogue, "di"), ratingOf(catalogue, "id"));
  // Equal under every key, so the build order decides: di was enumerated first.
  EXPECT_LT(positionOf(catalogue, "di"), positionOf(catalogue, "id"));
  EXPECT_STREQ(catalogue.entries[0].name, "di");
}

DecodeEntry entryNamed(int rating, const char* name) {
  DecodeEntry entry;
  entry.rating = static_cast<std::int16_t>(rating);
  std::memcpy(entry.name, name, std::strlen(name));
  entry.length = static_cast<std::uint8_t>(std::strlen(name));
  entry.holdsIsoOrMac = std::strpbrk(name, "im") != nullptr;
  EXPECT_TRUE(parseDecodeName(name, &entry.decode)) << name;
  return entry;
}

TEST(Rating, CompareRankingKeys) {
  const struct {
    int ratingA;
    const char* a;
    int ratingB;
    const char* b;
    int fivePages;
    int threePages;
  } cases[] = {
      {30, "kd", 29, "kd", -1, -1},      // higher rating first
      {-1, "kd", 0, "kd", 1, 1},         // signed: -1 below 0
      {-15, "dd", -14, "kdwdkd", 1, 1},  //
      {5, "kd", 5, "s", -1, -1},         // one pair before the special decode
      {5, "s", 5, "kdwd", -1, -1},       // the special decode before two pairs
      {5, "s", 5, "di", 1, 1},           // length comes before the 'i' and 'm' key
      {5, "kdwd", 5, "kdwdkd", -1, -1},  // two pairs before three
      {5, "kwwd", 5, "kiid", -1, 0},     // 'i' last, only with five pages
      {5, "mk", 5, "dk", 1, 0},          // 'm' last, only with five pages
      {5, "di", 5, "id", 0, 0},          // both hold 'i'
      {5, "kd", 5, "wd", 0, 0},          // neither holds them
      {7, "kdwdid", 5, "kd", -1, -1},    // rating decides before length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const DecodeEntry a = entryNamed(c.ratingA, c.a);
    const DecodeEntry b = entryNamed(c.ratingB, c.b);
    EXPECT_EQ(compareRanking(a, b, 5) < 0 ? -1 : compareRanking(a, b, 5) > 0 ? 1 : 0, c.fivePages);
    EXPECT_EQ(compareRanking(a, b, 3) < 0 ? -1 : compareRanking(a, b, 3) > 0 ? 1 : 0, c.threePages);
    EXPECT_EQ(compareRanking(b, a, 5) < 0 ? -1 : compareRanking(b, a, 5) > 0 ? 1 : 0, -c.fivePages);
  }
}

// The plain reference: every decode's map composed the long way from its name, rated by
// searching the Signature, the whole list sorted stably by its own spelling of the keys.
struct Ranked {
  std::string name;
  int rating;
  bool operator==(const Ranked& other) const {
    return name == other.name && rating == other.rating;
  }
};

std::ostream& operator<<(std::ostream& out, const Ranked& r) {
  return out << r.name << ":" << r.rating;
}

int plainRating(const HighMap& map, const TopLetters& top) {
  int rating = 0;
  for (int p = 0; p < kTopLetterCount; ++p) {
    const int m = map[static_cast<std::size_t>(top[static_cast<std::size_t>(p)] - 0x80)];
    const auto* begin = Signature.data();
    const auto* end = begin + kSignatureLength;
    const auto* found = std::find(begin, end, m);
    if (found != end) {
      rating += 1;
      if (found - begin == p) rating += 1;
    } else if (!((m >= 0x80 && m <= 0xAF) || (m >= 0xE0 && m <= 0xEF))) {
      rating -= 1;
    }
  }
  return rating;
}

struct PlainDecode {
  std::string name;
  HighMap map;
};

// Every decode name with its map composed the long way, made once per page count.
const std::vector<PlainDecode>& plainDecodes(int triedCount) {
  static std::vector<PlainDecode> decodes[6];
  std::vector<PlainDecode>& made = decodes[triedCount];
  if (made.empty()) {
    for (const std::string& name : recode::plainDecodeNames(triedCount)) {
      made.push_back({name, recode::plainMap(name)});
    }
  }
  return made;
}

std::vector<Ranked> plainRanking(int triedCount, const TopLetters& top) {
  std::vector<Ranked> ranked;
  for (const PlainDecode& decode : plainDecodes(triedCount)) {
    ranked.push_back({decode.name, plainRating(decode.map, top)});
  }
  auto length = [](const std::string& name) { return name[0] == 's' ? 3 : name.size(); };
  auto late = [triedCount](const std::string& name) {
    return triedCount > 3 && name.find_first_of("im") != std::string::npos;
  };
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.rating != b.rating) return a.rating > b.rating;
    if (length(a.name) != length(b.name)) return length(a.name) < length(b.name);
    return !late(a.name) && late(b.name);
  });
  return ranked;
}

std::vector<Ranked> rankingOf(const DecodeCatalogue& catalogue) {
  std::vector<Ranked> ranked;
  for (const DecodeEntry& entry : catalogue.entries) ranked.push_back({entry.name, entry.rating});
  return ranked;
}

TEST(Rating, RankingMatchesThePlainReference) {
  const std::string letter = russian::toCp866(russian::kLetter);
  const std::string note = russian::toCp866(russian::kNote);
  // Texts in each code page and through chains of wrong re-codings; the decode named is the
  // one that turns each back into cp866.
  const char* decodes[] = {"dd",   "kd",     "wd", "id",   "md",   "dk",    "mk",
                           "wdkd", "kdwdid", "s",  "kwwd", "imkd", "dmwkik"};
  for (const std::string& text : {letter, note}) {
    for (const char* decode : decodes) {
      const TopLetters top = topLettersOf(recode::encodeFor(text, decode));
      for (int triedCount : {5, 3}) {
        SCOPED_TRACE(std::string(decode) + " with " + std::to_string(triedCount) + " pages");
        DecodeCatalogue catalogue = buildDecodeCatalogue(triedCount);
        rankDecodes(catalogue, top);
        ASSERT_EQ(rankingOf(catalogue), plainRanking(triedCount, top));
      }
    }
  }
  // No upper-half byte at all: the fifteen top letters are 0x80..0x8E of count 0.
  const TopLetters none = topLettersOf("plain ASCII text\n");
  DecodeCatalogue catalogue = buildDecodeCatalogue(5);
  rankDecodes(catalogue, none);
  EXPECT_EQ(rankingOf(catalogue), plainRanking(5, none));
}

// The best-rated decodes found by walking the chains without a catalogue are the start of the
// full ranking, in its order: for texts in many decodes, for random top letters (many equal
// ratings among them) and for a text without upper-half bytes, with five and with three pages.
TEST(Rating, BestRatedDecodesAreTheStartOfTheRanking) {
  std::vector<TopLetters> tops;
  const std::string letter = russian::toCp866(russian::kLetter);
  for (const char* decode : {"dd", "kd", "wd", "id", "md", "wdkd", "kdwdid", "s", "dmwkik"})
    tops.push_back(topLettersOf(recode::encodeFor(letter, decode)));
  tops.push_back(topLettersOf("plain ASCII text\n"));
  std::mt19937 random(77);
  for (int k = 0; k < 40; ++k) {
    TopLetters top{};
    for (unsigned char& b : top) b = static_cast<unsigned char>(0x80 + random() % 128);
    tops.push_back(top);
  }
  for (int triedCount : {5, 3}) {
    for (const TopLetters& top : tops) {
      DecodeCatalogue ranked = buildDecodeCatalogue(triedCount);
      rankDecodes(ranked, top);
      std::size_t count = 0;
      while (count < ranked.entries.size() &&
             ranked.entries[count].rating == ranked.entries.front().rating)
        ++count;
      const std::vector<BestRated> best = bestRatedDecodes(triedCount, top);
      ASSERT_EQ(best.size(), count) << triedCount;
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(best[i].decode, ranked.entries[i].decode)
            << triedCount << " " << i << " " << ranked.entries[i].name;
        ASSERT_EQ(best[i].rating, ranked.entries[i].rating) << triedCount << " " << i;
      }
    }
  }
}

// The ranking's order is the one a stable sort with compareRanking gives.
TEST(Rating, RankDecodesOrdersLikeAStableSortWithCompareRanking) {
  const TopLetters top = topLettersOf(recode::encodeFor(russian::toCp866(russian::kLetter), "wd"));
  for (int triedCount : {5, 3}) {
    DecodeCatalogue rated = buildDecodeCatalogue(triedCount);
    Rater rater = makeRater(top);
    for (int i = 0; i < static_cast<int>(rated.entries.size()); ++i) rateDecode(rated, i, rater);
    std::vector<DecodeEntry> sorted = rated.entries;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [triedCount](const DecodeEntry& a, const DecodeEntry& b) {
                       return compareRanking(a, b, triedCount) < 0;
                     });
    DecodeCatalogue ranked = buildDecodeCatalogue(triedCount);
    rankDecodes(ranked, top);
    ASSERT_EQ(ranked.entries.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      ASSERT_STREQ(ranked.entries[i].name, sorted[i].name) << i;
      ASSERT_EQ(ranked.entries[i].rating, sorted[i].rating) << i;
      ASSERT_EQ(ranked.entries[i].map == nullptr, sorted[i].map == nullptr) << i;
    }
  }
}

// Real texts, each in its code page or re-coded wrongly, come back as the decode that made them.
TEST(Rating, RealTextsRankTheirDecodeFirst) {
  const struct {
    const char* decode;
    const char* first;  // ranked first: the decode, or a shorter or earlier one with its map
  } cases[] = {
      {"dd", "dd"}, {"kd", "kd"},         {"wd", "wd"},       {"md", "md"},
      {"id", "di"}, {"dk", "dk"},         {"mk", "dk"},       {"wdkd", "wdkd"},
      {"s", "s"},   {"wdkdwd", "wdkdwd"}, {"kdwdid", "kdwi"},
  };
  for (const std::string& text :
       {russian::toCp866(russian::kLetter), russian::toCp866(russian::kNote)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.decode);
      DecodeCatalogue catalogue = buildDecodeCatalogue(5);
      rankDecodes(catalogue, topLettersOf(recode::encodeFor(text, c.decode)));
      EXPECT_STREQ(catalogue.entries[0].name, c.first);
      EXPECT_EQ(ratingOf(catalogue, c.decode), catalogue.entries[0].rating);
    }
  }
}

}  // namespace
}  // namespace glifon
