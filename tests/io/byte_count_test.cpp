#include "io/byte_count.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace glifon {
namespace {

// Every length up to a few vector steps, at every offset, with the byte counted in runs,
// alone and next to bytes that differ from it by one bit: as the plain count.
TEST(ByteCountTest, MatchesThePlainCount) {
  std::mt19937 random(10);
  for (unsigned char c : {static_cast<unsigned char>('\n'), static_cast<unsigned char>(0),
                          static_cast<unsigned char>(0xFF), static_cast<unsigned char>(0x80)}) {
    for (int round = 0; round < 300; ++round) {
      std::string text;
      const std::size_t size = random() % 700;
      for (std::size_t i = 0; i < size; ++i) {
        const unsigned r = random() % 4;
        text.push_back(static_cast<char>(r == 0   ? c
                                         : r == 1 ? c ^ (1u << (random() % 8))
                                                  : random() % 256));
      }
      if (round % 50 == 0) text.assign(size, static_cast<char>(c));
      const auto* data = reinterpret_cast<const unsigned char*>(text.data());
      for (std::size_t offset = 0; offset < 3 && offset <= size; ++offset) {
        ASSERT_EQ(countByte(data + offset, size - offset, c),
                  countBytePlain(data + offset, size - offset, c))
            << round << " " << offset;
      }
    }
  }
  std::string many(100000, '\n');
  EXPECT_EQ(countByte(reinterpret_cast<const unsigned char*>(many.data()), many.size(), '\n'),
            100000u);
}

}  // namespace
}  // namespace glifon
