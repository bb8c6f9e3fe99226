// The pair counters against a plain count of every upper-half byte, on texts of stretches
// below 0x80 and upper-half bytes of every length, at every place within the kernels' steps.

#include "run/pair_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace glifon {
namespace {

Histogram emptyHistogram() {
  Histogram histogram;
  resetHistogram(histogram);
  return histogram;
}

Histogram plainCounts(const unsigned char* data, std::size_t size) {
  Histogram histogram = emptyHistogram();
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] >= 0x80) countByte(histogram, data[k]);
  }
  return histogram;
}

void expectSameCounts(const Histogram& expected, const Histogram& got, const std::string& what) {
  for (std::size_t k = 0; k < expected.records.size(); ++k) {
    ASSERT_EQ(expected.records[k].byte, got.records[k].byte) << what;
    ASSERT_EQ(expected.records[k].count, got.records[k].count) << what << ", byte " << (0x80 + k);
  }
}

// The bytes of a text: below 0x80 and in the upper half. Narrower ones too, so that a text
// can have upper-half bytes that share every bit but the top one with none of its other bytes
// (capitals 0x80..0xBF among digits and punctuation, as in cp866).
struct Alphabet {
  int lowFirst, lowLast, highFirst, highLast;
};
constexpr Alphabet kAlphabets[] = {{0x00, 0x7F, 0x80, 0xFF},
                                   {0x00, 0x3F, 0x80, 0xBF},
                                   {0x40, 0x7F, 0xC0, 0xFF},
                                   {0x00, 0x3F, 0xC0, 0xFF},
                                   {0x20, 0x20, 0x80, 0x80}};

// Stretches below 0x80 (a few bytes up to several steps long) between runs of upper-half
// bytes, so that steps with no upper-half byte, with one at any place and with many all come.
std::vector<unsigned char> stretchedText(std::mt19937& random, std::size_t size,
                                         const Alphabet& alphabet = kAlphabets[0]) {
  std::vector<unsigned char> text;
  text.reserve(size);
  std::uniform_int_distribution<int> lowLength(0, 100);
  std::uniform_int_distribution<int> highLength(0, 6);
  std::uniform_int_distribution<int> low(alphabet.lowFirst, alphabet.lowLast);
  std::uniform_int_distribution<int> high(alphabet.highFirst, alphabet.highLast);
  while (text.size() < size) {
    for (int k = lowLength(random); k > 0 && text.size() < size; --k) {
      text.push_back(static_cast<unsigned char>(low(random)));
    }
    for (int k = highLength(random); k > 0 && text.size() < size; --k) {
      text.push_back(static_cast<unsigned char>(high(random)));
    }
  }
  return text;
}

TEST(PairCounter, KernelsMatchAPlainCount) {
  std::mt19937 random(3232);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = round < 200 ? static_cast<std::size_t>(round) : 5000 + round;
    const Alphabet& alphabet = kAlphabets[static_cast<std::size_t>(round) % 5];
    const std::vector<unsigned char> text = stretchedText(random, size + 40, alphabet);
    // Every start within a step, so the steps fall at every place of the text.
    for (std::size_t start = 0; start < 40; start += round < 200 ? 1 : 13) {
      const unsigned char* data = text.data() + start;
      const Histogram expected = plainCounts(data, size);
      for (bool vector : {true, false}) {
        Histogram got = emptyHistogram();
        countUpperHalfByPairs(data, size, vector, got);
        ASSERT_NO_FATAL_FAILURE(expectSameCounts(expected, got,
                                                 "size " + std::to_string(size) + ", start " +
                                                     std::to_string(start) +
                                                     (vector ? ", vector" : ", words")));
      }
    }
  }
}

TEST(PairCounter, OneUpperHalfByteAtEveryPlaceOfAStep) {
  // A text below 0x80 but for one byte, at each place of the first steps and of the tail.
  for (std::size_t size : {31u, 32u, 64u, 71u, 200u}) {
    for (std::size_t at = 0; at < size; ++at) {
      std::vector<unsigned char> text(size, 'a');
      text[at] = static_cast<unsigned char>(0x80 + at % 128);
      Histogram got = emptyHistogram();
      countUpperHalfByPairs(text.data(), size, true, got);
      ASSERT_NO_FATAL_FAILURE(
          expectSameCounts(plainCounts(text.data(), size), got,
                           "size " + std::to_string(size) + ", at " + std::to_string(at)));
    }
  }
}

TEST(PairCounter, TablesAndCountersMatchAPlainCount) {
  // Long enough for the pair counters of PairCounter, in pieces of odd lengths.
  std::mt19937 random(6400);
  const std::vector<unsigned char> text = stretchedText(random, 300 * 1000);
  const Histogram expected = plainCounts(text.data(), text.size());
  Histogram fromTable = emptyHistogram();
  Histogram fromCounter = emptyHistogram();
  {
    PairTable table;
    ASSERT_TRUE(table.made());
    PairCounter counter(fromCounter);
    std::size_t at = 0;
    for (std::size_t piece = 1; at < text.size(); piece = piece * 3 % 65537 + 1) {
      const std::size_t size = std::min(piece, text.size() - at);
      table.count(text.data() + at, size);
      counter.add(text.data() + at, size);
      at += size;
    }
    table.addTo(fromTable);
    counter.fold();
  }
  ASSERT_NO_FATAL_FAILURE(expectSameCounts(expected, fromTable, "table"));
  ASSERT_NO_FATAL_FAILURE(expectSameCounts(expected, fromCounter, "counter"));
}

TEST(PairCounter, ATableStartsAgainFromNothingOnceAddedUp) {
  std::mt19937 random(6401);
  const std::vector<unsigned char> first = stretchedText(random, 100 * 1000);
  const std::vector<unsigned char> second = stretchedText(random, 70 * 1000);
  PairTable table;
  ASSERT_TRUE(table.made());
  Histogram fromFirst = emptyHistogram();
  table.count(first.data(), first.size());
  table.addTo(fromFirst);
  Histogram fromSecond = emptyHistogram();
  table.count(second.data(), second.size());
  table.addTo(fromSecond);
  Histogram fromNothing = emptyHistogram();
  table.addTo(fromNothing);
  ASSERT_NO_FATAL_FAILURE(
      expectSameCounts(plainCounts(first.data(), first.size()), fromFirst, "first"));
  ASSERT_NO_FATAL_FAILURE(
      expectSameCounts(plainCounts(second.data(), second.size()), fromSecond, "second"));
  ASSERT_NO_FATAL_FAILURE(expectSameCounts(emptyHistogram(), fromNothing, "nothing"));
}

}  // namespace
}  // namespace glifon
