// The sample a detector sees: the start of the text, or with a lead, where the first half of
// the limit is ASCII, the text from lead bytes before the first upper-half byte; the same
// whatever pieces the first pass hands it in, and started afresh by clear().

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>

#include "detect/detector.h"

namespace glifon {
namespace {

// What the sample holds once the whole text went in.
std::string expectedSample(const std::string& text, std::size_t limit, std::size_t lead) {
  std::size_t high = 0;
  while (high < text.size() && static_cast<unsigned char>(text[high]) < 0x80) ++high;
  if (lead == 0 || high == text.size() || high < limit / 2) return text.substr(0, limit);
  const std::size_t start = high - std::min(high, lead);
  return text.substr(start, limit);
}

std::string sampled(const std::string& text, std::size_t limit, std::size_t lead,
                    std::mt19937& random, std::size_t largest) {
  TextSample sample(limit, lead);
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t at = 0;
  while (at < text.size() && sample.wanted()) {
    const std::size_t piece = std::min(text.size() - at, 1 + random() % largest);
    sample.add(data + at, piece);
    at += piece;
  }
  return std::string(sample.view());
}

TEST(TextSample, StartOrFromShortlyBeforeTheFirstUpperHalfByte) {
  constexpr std::size_t kLimit = 1000;
  constexpr std::size_t kLead = 64;
  std::mt19937 random(11);
  // The first upper-half byte before, at and after half the limit, at and past the limit,
  // within the lead of the start, and none.
  for (std::size_t high : {std::size_t{0}, std::size_t{10}, std::size_t{63}, std::size_t{499},
                           std::size_t{500}, std::size_t{501}, std::size_t{999}, std::size_t{1000},
                           std::size_t{1001}, std::size_t{5000}, std::size_t{100000}}) {
    std::string text;
    while (text.size() < high) text += static_cast<char>('a' + random() % 26);
    for (int k = 0; k < 3000; ++k)
      text += static_cast<char>(random() % 3 == 0 ? ' ' : 0xC0 + static_cast<int>(random() % 64));
    for (std::size_t largest :
         {std::size_t{1}, std::size_t{7}, std::size_t{700}, std::size_t{65536}}) {
      for (std::size_t lead : {std::size_t{0}, kLead}) {
        SCOPED_TRACE("first at " + std::to_string(high) + ", pieces up to " +
                     std::to_string(largest) + ", lead " + std::to_string(lead));
        EXPECT_EQ(sampled(text, kLimit, lead, random, largest), expectedSample(text, kLimit, lead));
      }
    }
  }
  // ASCII all through: the start, and it wants the whole text with a lead.
  const std::string ascii(5000, 'x');
  EXPECT_EQ(sampled(ascii, kLimit, kLead, random, 300), ascii.substr(0, kLimit));
  TextSample sample(kLimit, kLead);
  sample.add(reinterpret_cast<const unsigned char*>(ascii.data()), ascii.size());
  EXPECT_TRUE(sample.wanted());
  // Cleared, it starts again from the next byte it gets.
  sample.clear();
  const std::string letters = "\xC1\xC2 \xC3";
  sample.add(reinterpret_cast<const unsigned char*>(letters.data()), letters.size());
  EXPECT_EQ(std::string(sample.view()), letters);
}

}  // namespace
}  // namespace glifon
