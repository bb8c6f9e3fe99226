// The input channel with its blocks read ahead on a helper thread, against the same channel
// reading them itself: the same bytes through the per-byte and the block calls, give-backs
// across refills, the same blocks seen by the watcher, the same end, byte count and stream
// position, a second reading from an offset with a limit, and a file that changes or fails
// while it is read. Every case runs with the trial's verdict as timed, always kept and always
// stopped, so the reading ahead that stops half-way is covered too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "io/byte_channel.h"
#include "io/text_kernels.h"

namespace glifon {
namespace {

constexpr std::size_t kBlock = kChannelBufferSize;
// The blocks a reading takes before a helper reads ahead: the first, and the trial's.
constexpr std::size_t kBlocksBeforeHelper = 1 + BlockReadAhead::kTrialBlocks;

// A file of its own in the test's temporary directory, named after the test and the moment.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    static int counter = 0;
    path_ = ::testing::TempDir() + "glifon_read_ahead_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
            std::to_string(++counter);
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

std::string randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

struct Watched {
  std::size_t count;
  std::size_t wanted;
  std::uint64_t fingerprint;
  bool operator==(const Watched& o) const {
    return count == o.count && wanted == o.wanted && fingerprint == o.fingerprint;
  }
};

class Recorder final : public ReadWatcher {
 public:
  void blockRead(const unsigned char* data, std::size_t count, std::size_t wanted) override {
    blocks.push_back({count, wanted, blockFingerprint(data, count)});
  }
  std::vector<Watched> blocks;
};

// What one reading handed out, and how the channel stood at its end.
struct Reading {
  std::string bytes;
  std::vector<std::uint64_t> countsAtFills;  // streamBytesRead after each fill that gave bytes
  std::vector<Watched> watched;
  bool ended = false;
  std::uint64_t bytesRead = 0;
  long position = -1;  // of the stream, after the end
  bool operator==(const Reading& o) const {
    return bytes == o.bytes && countsAtFills == o.countsAtFills && watched == o.watched &&
           ended == o.ended && bytesRead == o.bytesRead && position == o.position;
  }
};

// Reads the channel to its end as the passes do, by a mix the seed decides: blocks taken in
// parts (some rewritten in place first, as the line-end rule packs them), runs of single
// bytes, and give-backs of up to 16 bytes, also of bytes read before a refill. During the
// reading, atBlock(k) is called once k whole blocks have been read.
Reading readThrough(InputChannel& in, unsigned seed,
                    const std::function<void(std::size_t)>& atBlock = nullptr) {
  std::mt19937 random(seed);
  Recorder recorder;
  in.setWatcher(&recorder);
  Reading r;
  std::vector<int> lastBytes;  // read one by one since the last block step, newest last
  std::uint64_t announced = UINT64_MAX;
  for (;;) {
    // Whole blocks read so far: one more than those taken at most, as single bytes refill too.
    const std::uint64_t blocks = in.streamBytesRead() / kBlock;
    if (atBlock && blocks != announced) {
      announced = blocks;
      atBlock(static_cast<std::size_t>(blocks));
    }
    if (in.bufferedBegin() == in.bufferedEnd()) {
      const std::uint64_t before = in.streamBytesRead();
      if (!in.fill()) break;
      if (in.streamBytesRead() != before) r.countsAtFills.push_back(in.streamBytesRead());
    }
    if (random() % 4 != 0) {
      // A block step: part of what is buffered, perhaps rewritten in place.
      unsigned char* const begin = in.bufferedBegin();
      const std::size_t buffered = static_cast<std::size_t>(in.bufferedEnd() - begin);
      // All of it, all but a few bytes (so that single bytes and give-backs cross into the
      // next block), or any part.
      const unsigned way = random() % 3;
      const std::size_t few = random() % 24;
      const std::size_t take = way == 0   ? buffered
                               : way == 1 ? (few < buffered ? buffered - few : 0)
                                          : random() % (buffered + 1);
      r.bytes.append(reinterpret_cast<const char*>(begin), take);
      if (random() % 3 == 0) {
        for (std::size_t i = 0; i < take; i += 97) begin[i] = static_cast<unsigned char>(i);
      }
      in.consume(take);
      lastBytes.clear();
      continue;
    }
    // Single bytes across the end of the block, then a few of them given back.
    const std::size_t run = 1 + random() % 40;
    for (std::size_t i = 0; i < run; ++i) {
      const int c = in.readByte();
      if (c < 0) break;
      r.bytes.push_back(static_cast<char>(c));
      lastBytes.push_back(c);
    }
    std::size_t back = random() % 17;
    if (back > lastBytes.size()) back = lastBytes.size();
    for (std::size_t i = 0; i < back; ++i) {
      in.unreadByte(lastBytes.back());
      lastBytes.pop_back();
      r.bytes.pop_back();
    }
    if (back > 0) lastBytes.clear();  // what follows the give-backs is read again
  }
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_EQ(in.readByte(), -1);
  in.setWatcher(nullptr);
  r.watched = recorder.blocks;
  r.ended = in.streamEnded();
  r.bytesRead = in.streamBytesRead();
  r.position = std::ftell(in.stream());
  return r;
}

const AheadTrial kTrials[] = {AheadTrial::kTimed, AheadTrial::kKeep, AheadTrial::kStop};

const char* trialName(AheadTrial trial) {
  switch (trial) {
    case AheadTrial::kTimed:
      return "timed";
    case AheadTrial::kKeep:
      return "kept";
    case AheadTrial::kStop:
      return "stopped";
  }
  return "";
}

// A channel on the file, from offset on, reading ahead with the trial or (null) reading itself.
struct Opened {
  Opened(const char* path, long offset, const AheadTrial* trial) {
    file = std::fopen(path, "rb");
    std::fseek(file, offset, SEEK_SET);
    in.openStream(file, path);
    if (trial != nullptr) ahead = in.readAhead(0, *trial);
  }
  ~Opened() { std::fclose(file); }
  std::FILE* file;
  InputChannel in;
  bool ahead = false;
};

TEST(ReadAhead, HandsOutWhatReadingHereHandsOut) {
  // Sizes about where the helper starts, where its trial ends, and beyond; some starts within
  // the file, as a standard input that others read before.
  const struct {
    std::size_t size;
    long offset;
  } cases[] = {
      {kBlocksBeforeHelper * kBlock, 0},
      {kBlocksBeforeHelper * kBlock + 1, 0},
      {(kBlocksBeforeHelper + 1) * kBlock - 1, 0},
      {(kBlocksBeforeHelper + BlockReadAhead::kWarmUpBlocks + BlockReadAhead::kTrialBlocks) *
           kBlock,
       0},
      {(kBlocksBeforeHelper + 2 * BlockReadAhead::kWarmUpBlocks + 7) * kBlock + 4321, 0},
      {(kBlocksBeforeHelper + 130) * kBlock + 17, 1000},
      {(kBlocksBeforeHelper + 40) * kBlock, static_cast<long>(kBlock)},
  };
  unsigned seed = 1;
  for (const auto& c : cases) {
    const std::string bytes = randomBytes(c.size, seed);
    TempFile file(bytes);
    Opened plain(file.path(), c.offset, nullptr);
    const Reading expected = readThrough(plain.in, seed);
    ASSERT_TRUE(expected.bytes == bytes.substr(static_cast<std::size_t>(c.offset)));
    ASSERT_EQ(expected.position, static_cast<long>(c.size));
    for (const AheadTrial trial : kTrials) {
      SCOPED_TRACE(std::to_string(c.size) + " bytes from " + std::to_string(c.offset) + ", " +
                   trialName(trial));
      Opened ahead(file.path(), c.offset, &trial);
      EXPECT_TRUE(ahead.ahead);
      EXPECT_TRUE(readThrough(ahead.in, seed) == expected);
    }
    ++seed;
  }
}

TEST(ReadAhead, ReadsAgainFromAnOffsetUpToALimit) {
  const std::size_t size = (kBlocksBeforeHelper + 150) * kBlock + 999;
  const std::string bytes = randomBytes(size, 7);
  TempFile file(bytes);
  // Limits past the helper's start and its trial, at a block's end and within one, the whole
  // file, more than the file, and less than one block.
  const std::uint64_t limits[] = {(kBlocksBeforeHelper + 60) * kBlock,
                                  (kBlocksBeforeHelper + 101) * kBlock + 3,
                                  size - 10,
                                  size,
                                  size + kBlock,
                                  200};
  const long start = 300;
  unsigned seed = 20;
  for (const std::uint64_t limit : limits) {
    Opened plain(file.path(), start, nullptr);
    const Reading first = readThrough(plain.in, seed);
    plain.in.restartAt(start);
    plain.in.limitTo(limit);
    const Reading expected = readThrough(plain.in, seed + 1);
    ASSERT_EQ(expected.bytes.size(), std::min<std::uint64_t>(limit, size - start));
    for (const AheadTrial trial : kTrials) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", " + trialName(trial));
      Opened ahead(file.path(), start, &trial);
      EXPECT_TRUE(readThrough(ahead.in, seed) == first);
      ahead.in.restartAt(start);
      ahead.in.limitTo(limit);
      EXPECT_TRUE(readThrough(ahead.in, seed + 1) == expected);
      // Restarted half-way through a reading that reads ahead, and limited again.
      ahead.in.restartAt(start);
      bool restarted = false;
      Reading part = readThrough(ahead.in, seed + 2, [&](std::size_t block) {
        if (!restarted && block == kBlocksBeforeHelper + 20) {
          restarted = true;
          ahead.in.restartAt(start);
          ahead.in.limitTo(limit);
        }
      });
      (void)part;
      EXPECT_EQ(ahead.in.streamBytesRead(), std::min<std::uint64_t>(limit, size - start));
    }
    seed += 3;
  }
}

TEST(ReadAhead, StopsWhereTheTextStandsForOthersToReadOn) {
  const std::size_t size = (kBlocksBeforeHelper + 80) * kBlock + 5;
  const std::string bytes = randomBytes(size, 11);
  TempFile file(bytes);
  for (const AheadTrial trial : kTrials) {
    SCOPED_TRACE(trialName(trial));
    Opened ahead(file.path(), 0, &trial);
    std::string got;
    // Whole blocks up to the middle of the reading ahead, then the stream for others.
    for (std::size_t k = 0; k < kBlocksBeforeHelper + 30; ++k) {
      ASSERT_TRUE(ahead.in.fill());
      got.append(reinterpret_cast<const char*>(ahead.in.bufferedBegin()),
                 static_cast<std::size_t>(ahead.in.bufferedEnd() - ahead.in.bufferedBegin()));
      ahead.in.consume(static_cast<std::size_t>(ahead.in.bufferedEnd() - ahead.in.bufferedBegin()));
    }
    ahead.in.stopReadingAhead();
    EXPECT_EQ(std::ftell(ahead.file), static_cast<long>(got.size()));
    // The channel reads on by itself from there.
    while (ahead.in.fill()) {
      got.append(reinterpret_cast<const char*>(ahead.in.bufferedBegin()),
                 static_cast<std::size_t>(ahead.in.bufferedEnd() - ahead.in.bufferedBegin()));
      ahead.in.consume(static_cast<std::size_t>(ahead.in.bufferedEnd() - ahead.in.bufferedBegin()));
    }
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(std::ftell(ahead.file), static_cast<long>(size));
  }
}

// The helper reads at most a ring of blocks ahead, so a file changed more than that beyond
// the block being read is seen by both readings alike.
TEST(ReadAhead, AFileThatGrowsOrShrinksWhileReadIsReadAsItIsThen) {
  const std::size_t size = (kBlocksBeforeHelper + 100) * kBlock + 10;
  const std::size_t changeAt = kBlocksBeforeHelper + 30;
  const std::size_t beyond = (changeAt + 2 * BlockReadAhead::kSlots) * kBlock;
  const struct {
    const char* what;
    std::size_t newSize;  // shorter: cut; longer: grown
  } cases[] = {
      {"cut within a block", beyond + 5},
      {"cut at a block's end", beyond},
      {"grown", size + 1000},
      {"grown by blocks", size + 3 * kBlock},
  };
  const std::string bytes = randomBytes(size + 3 * kBlock, 13);
  for (const auto& c : cases) {
    std::vector<Reading> readings;
    for (int way = 0; way < 4; ++way) {
      const AheadTrial* trial = way == 0 ? nullptr : &kTrials[way - 1];
      SCOPED_TRACE(std::string(c.what) + ", " + (trial ? trialName(*trial) : "read here"));
      TempFile file(bytes.substr(0, size));
      Opened opened(file.path(), 0, trial);
      readings.push_back(readThrough(opened.in, 5, [&](std::size_t block) {
        if (block != changeAt) return;
        if (c.newSize < size) {
          ASSERT_EQ(truncate(file.path(), static_cast<off_t>(c.newSize)), 0);
        } else {
          std::FILE* append = std::fopen(file.path(), "ab");
          std::fwrite(bytes.data() + size, 1, c.newSize - size, append);
          std::fclose(append);
        }
      }));
      EXPECT_TRUE(readings.back().bytes == bytes.substr(0, c.newSize));
      EXPECT_TRUE(readings.back().ended);
      if (way > 0) {
        EXPECT_TRUE(readings.back() == readings.front());
      }
    }
  }
}

// A read that fails while the helper reads ahead ends the reading with the same message and
// error as a read here: the blocks read before it are handed out, none after.
TEST(ReadAhead, AReadThatFailsEndsTheReadingAsHere) {
  const std::size_t size = (kBlocksBeforeHelper + 100) * kBlock;
  const std::string bytes = randomBytes(size, 17);
  TempFile file(bytes);
  const std::string directory = ::testing::TempDir();
  for (int way = 0; way < 4; ++way) {
    const AheadTrial* trial = way == 0 ? nullptr : &kTrials[way - 1];
    SCOPED_TRACE(trial ? trialName(*trial) : "read here");
    Opened opened(file.path(), 0, trial);
    std::string got;
    Failure failure;
    failure.status = -1;
    const std::size_t failAt = kBlocksBeforeHelper + 10;
    try {
      for (std::size_t k = 0;; ++k) {
        if (k == failAt) {
          // From here on, reads of the stream's descriptor fail with EISDIR.
          const int other = open(directory.c_str(), O_RDONLY);
          ASSERT_GE(other, 0);
          ASSERT_GE(dup2(other, fileno(opened.file)), 0);
          close(other);
        }
        if (!opened.in.fill()) break;
        got.append(reinterpret_cast<const char*>(opened.in.bufferedBegin()),
                   static_cast<std::size_t>(opened.in.bufferedEnd() - opened.in.bufferedBegin()));
        opened.in.consume(
            static_cast<std::size_t>(opened.in.bufferedEnd() - opened.in.bufferedBegin()));
      }
    } catch (const Failure& f) {
      failure = f;
    }
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(failure.message,
              std::string("Can not read input file ") + file.path() + "\n" + errorLine(EISDIR));
    // Whole blocks, every one read before the descriptor changed, and a ring's more at most.
    EXPECT_EQ(got.size() % kBlock, 0u);
    EXPECT_GE(got.size(), failAt * kBlock);
    EXPECT_LE(got.size(), (failAt + BlockReadAhead::kSlots) * kBlock);
    EXPECT_TRUE(got == bytes.substr(0, got.size()));
  }
}

TEST(ReadAhead, OnlyForARegularFileOfTheSizeAsked) {
  const std::string bytes = randomBytes(3 * kBlock, 19);
  TempFile file(bytes);
  {
    Opened opened(file.path(), 0, nullptr);
    EXPECT_FALSE(opened.in.readAhead(3 * kBlock + 1));
    EXPECT_TRUE(opened.in.readAhead(3 * kBlock));
  }
  {
    // Counted from where the stream stands.
    Opened opened(file.path(), 10, nullptr);
    EXPECT_FALSE(opened.in.readAhead(3 * kBlock));
  }
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* readEnd = fdopen(ends[0], "rb");
  InputChannel fromPipe;
  fromPipe.openStream(readEnd, nullptr);
  EXPECT_FALSE(fromPipe.readAhead(0));
  std::fclose(readEnd);
  close(ends[1]);
  InputChannel text;
  unsigned char memory[4] = {1, 2, 3, 4};
  text.openText(memory, sizeof memory);
  EXPECT_FALSE(text.readAhead(0));
}

}  // namespace
}  // namespace glifon
