// The blocks of a large input file read, fingerprinted and counted by several threads at once:
// the counts, the fingerprints in order and the length that reading the blocks one after the
// other gives, whatever thread read which block.

#include "run/parallel_reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "io/text_kernels.h"
#include "platform/helper_thread.h"
#include "platform/jobs.h"

namespace glifon {
namespace {

// Helpers are had where the build has threads and there is another processor to run them.
bool helpersCanBeHad() {
  HelperThread thread;
  const bool started = thread.start([](void*) {}, nullptr);
  thread.join();
  return started && processorCount() > 1;
}

// A file of the test's own: the tests may run at the same time, each in a process of its own.
std::string scratchPath() {
  return ::testing::TempDir() + "glifon_parallel_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".txt";
}

std::string randomBytes(std::mt19937& random, std::size_t length) {
  std::string text(length, '\0');
  for (char& c : text) c = static_cast<char>(random() % 256);
  return text;
}

struct Expected {
  std::int64_t counts[128] = {};
  std::vector<std::uint64_t> records;
};

// The plain reading: block after block, each counted a byte at a time.
Expected readOneAfterTheOther(const std::string& text, std::size_t blockSize) {
  Expected expected;
  for (std::size_t at = 0; at < text.size(); at += blockSize) {
    const std::string block = text.substr(at, blockSize);
    expected.records.push_back(
        blockFingerprintPlain(reinterpret_cast<const unsigned char*>(block.data()), block.size()));
    for (unsigned char c : block) {
      if (c >= 0x80) ++expected.counts[c - 0x80];
    }
  }
  return expected;
}

TEST(ParallelReading, GivesWhatReadingTheBlocksInTurnGives) {
  const bool threads = helpersCanBeHad();
  std::mt19937 random(18);
  constexpr std::size_t kBlock = 64;
  // Around a block's end, and past the ring of blocks posted (1024 blocks of 64 bytes).
  const std::size_t lengths[] = {
      0, 1, kBlock - 1, kBlock, kBlock + 1, 5 * kBlock + 17, 3000 * kBlock, 3000 * kBlock + 9};
  const std::string path = scratchPath();
  for (std::size_t length : lengths) {
    const std::string text = randomBytes(random, length + 5);
    {
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    for (std::uint64_t offset : {0u, 5u}) {
      const Expected expected = readOneAfterTheOther(text.substr(offset), kBlock);
      for (unsigned helpers : {0u, 1u, 2u, 3u}) {
        const std::string context = "length " + std::to_string(text.size()) + ", offset " +
                                    std::to_string(offset) + ", helpers " + std::to_string(helpers);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        Histogram histogram;
        resetHistogram(histogram);
        std::vector<std::uint64_t> records;
        const ParallelBlocks done =
            readBlocksInParallel(file, offset, kBlock, helpers, histogram,
                                 [&records](std::uint64_t r) { records.push_back(r); });
        std::fclose(file);
        if (helpers == 0 || !threads) {
          EXPECT_EQ(done.outcome, ParallelBlocks::Outcome::kNoHelper) << context;
          EXPECT_TRUE(records.empty()) << context;
          EXPECT_FALSE(hasUpperHalfBytes(histogram)) << context;
          continue;
        }
        ASSERT_EQ(done.outcome, ParallelBlocks::Outcome::kRead) << context;
        EXPECT_EQ(done.error, 0) << context;
        EXPECT_EQ(done.bytes, text.size() - offset) << context;
        EXPECT_EQ(records, expected.records) << context;
        for (std::size_t k = 0; k < 128; ++k) {
          ASSERT_EQ(histogram.records[k].count, expected.counts[k]) << context << ", byte " << k;
        }
      }
    }
  }
  std::remove(path.c_str());
}

TEST(ParallelReading, AFailureHandingOnARecordStopsEveryThread) {
  if (!helpersCanBeHad()) GTEST_SKIP() << "no helpers to be had here";
  const std::string path = scratchPath();
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string text(200000, '\xC1');
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Histogram histogram;
  resetHistogram(histogram);
  int handed = 0;
  EXPECT_THROW(readBlocksInParallel(file, 0, 64, 3, histogram,
                                    [&handed](std::uint64_t) {
                                      if (++handed == 100) throw 7;
                                    }),
               int);
  EXPECT_EQ(handed, 100);
  std::fclose(file);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace glifon
