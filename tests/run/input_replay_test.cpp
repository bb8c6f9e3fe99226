// Reading a large input file a second time in place of a spool copy: the same text as the
// copy, and a file changed in between found before its changed bytes are used.

#include "run/input_replay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "base/failure.h"
#include "run/passes.h"
#include "run/stream_fixtures.h"
#include "tables/code_tables.h"

namespace glifon {
namespace {

// A text file of its own in the test's temporary directory.
class TextFile {
 public:
  explicit TextFile(const std::string& bytes) {
    // Named after the test and the moment: the tests may run at the same time, each in a
    // process of its own, and so may the same test of two builds.
    path_ = ::testing::TempDir() + "glifon_replay_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
            std::to_string(++counter_) + ".txt";
    write(bytes, "wb");
  }
  ~TextFile() { std::remove(path_.c_str()); }
  void write(const std::string& bytes, const char* mode) const {
    std::FILE* file = std::fopen(path_.c_str(), mode);
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  // Overwrites one byte in place, as an editor that writes into the file would.
  void poke(long offset, char c) const {
    std::FILE* file = std::fopen(path_.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, offset, SEEK_SET);
    std::fputc(c, file);
    std::fclose(file);
  }
  const char* path() const { return path_.c_str(); }
  std::string read() const {
    std::string bytes;
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    char buffer[65536];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
  }

 private:
  static int counter_;
  std::string path_;
};
int TextFile::counter_ = 0;

std::string largeText(std::size_t length) {
  std::mt19937 random(3);
  static const char kPieces[] = "\r\n=41 abc\xC1\xCF\xD2=\r\n";
  std::string text = "=41";
  while (text.size() < length) {
    text += random() % 3 == 0 ? static_cast<char>(0x80 + random() % 128)
                              : kPieces[random() % (sizeof kPieces - 1)];
  }
  return text;
}

// The passes over a named file: the first pass, then `passes` output passes.
struct PassRun {
  explicit PassRun(const char* path) {
    file = std::fopen(path, "rb");
    in.openStream(file, path);
    spool.adopt(std::tmpfile());
    resetHistogram(histogram);
  }
  ~PassRun() { std::fclose(file); }

  void firstPass(const SpoolSettings& settings, bool readAgain) {
    if (readAgain) {
      ASSERT_TRUE(replay.begin(in, spool, settings, false));
      source = &replay;
    }
    source->firstPass(in, settings, histogram, nullptr, census);
  }

  std::string outputPass() {
    std::string memory(length, '\0');
    OutputChannel output;
    output.openText(reinterpret_cast<unsigned char*>(memory.data()), memory.size());
    glifon::outputPass(*source, CodeTables[1].fromPage, CodeTables[0].toPage, output);
    output.finish();
    memory.resize(output.textLength());
    return memory;
  }

  // The same through a stream, as into an output file.
  std::string outputPassToFile() {
    TextFile out("");
    OutputChannel output;
    output.openStream(std::fopen(out.path(), "wb"), out.path());
    glifon::outputPass(*source, CodeTables[1].fromPage, CodeTables[0].toPage, output);
    output.finish();
    return out.read();
  }

  std::FILE* file;
  InputChannel in;
  SpoolFile spool;
  Histogram histogram;
  InputReplay replay;
  SpoolCopy copy{spool};
  TextSource* source = &copy;  // the replay once firstPass has begun it
  std::size_t length = 0;
  Utf8Census* census = nullptr;  // fed by the first pass when set
};

// Builds that cannot tell files apart copy every input into the spool instead.
bool readsFilesAgain() {
  std::FILE* file = std::tmpfile();
  FileIdentity identity;
  const bool known = identifyStream(file, &identity);
  std::fclose(file);
  return known;
}

#define SKIP_UNLESS_FILES_ARE_READ_AGAIN() \
  if (!readsFilesAgain()) GTEST_SKIP() << "this build copies every input into the spool"

SpoolSettings qpSettings() {
  SpoolSettings settings;
  settings.qpDecode = true;
  return settings;
}

// The blocks of the first pass read by helpers at once, where the build has them.
SpoolSettings helperSettings(unsigned helpers) {
  SpoolSettings settings;
  settings.readHelpers = helpers;
  return settings;
}

TEST(InputReplay, GivesTheTextThatTheSpoolWouldHold) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  const std::string text = largeText(kReplayMinimumSize + 3 * kChannelBufferSize + 5);
  TextFile file(text);
  for (const SpoolSettings& settings :
       {SpoolSettings{}, qpSettings(), helperSettings(1), helperSettings(3)}) {
    PassRun copied(file.path());
    copied.length = text.size();
    copied.firstPass(settings, false);
    const std::string expected = copied.outputPass();

    PassRun replayed(file.path());
    replayed.length = text.size();
    replayed.firstPass(settings, true);
    for (std::size_t k = 0; k < 128; ++k) {
      ASSERT_EQ(replayed.histogram.records[k].count, copied.histogram.records[k].count) << k;
    }
    EXPECT_EQ(replayed.outputPass(), expected);
    EXPECT_EQ(replayed.outputPass(), expected);  // every pass starts from the first byte
    EXPECT_TRUE(replayed.outputPassToFile() == expected);
    EXPECT_TRUE(copied.outputPassToFile() == expected);
  }
}

// The census reads the text in order: the blocks are read at once only after it has decided,
// which here is three blocks and a bit into a text of UTF-8 letters and then koi8 ones; or
// never, for UTF-8 all through.
TEST(InputReplay, BlocksAreReadAtOnceOnlyOnceTheCensusHasDecided) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  std::string utf8;
  while (utf8.size() < 3 * kChannelBufferSize + 100) utf8 += "\xD0\xB4\xD0\xBE\xD0\xBC \r\n";
  std::string allUtf8;
  while (allUtf8.size() < kReplayMinimumSize + 100) allUtf8 += utf8;
  for (const std::string& text : {utf8 + largeText(kReplayMinimumSize), allUtf8}) {
    TextFile file(text);
    PassRun copied(file.path());
    Utf8Census copiedCensus;
    copied.census = &copiedCensus;
    copied.length = text.size();
    copied.firstPass({}, false);
    const bool copiedAnswer = copiedCensus.finish();
    const std::string expected = copied.outputPass();

    PassRun replayed(file.path());
    Utf8Census replayedCensus;
    replayed.census = &replayedCensus;
    replayed.length = text.size();
    replayed.firstPass(helperSettings(2), true);
    EXPECT_EQ(replayedCensus.finish(), copiedAnswer);
    for (std::size_t k = 0; k < 128; ++k) {
      ASSERT_EQ(replayed.histogram.records[k].count, copied.histogram.records[k].count) << k;
    }
    EXPECT_EQ(replayed.outputPass(), expected);
  }
}

TEST(InputReplay, IgnoresTextAppendedAfterTheFirstPass) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  const std::string text = largeText(kReplayMinimumSize + 100);
  TextFile file(text);
  PassRun copied(file.path());
  copied.length = text.size();
  copied.firstPass({}, false);
  const std::string expected = copied.outputPass();

  PassRun replayed(file.path());
  replayed.length = text.size() + 100;
  replayed.firstPass({}, true);
  file.write("more text\r\n\xC1\xC2", "ab");
  EXPECT_EQ(replayed.outputPass(), expected);
}

TEST(InputReplay, AChangedFileEndsTheRunBeforeItsChangedBytesAreUsed) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  const std::string text = largeText(kReplayMinimumSize + 100);
  const struct {
    const char* what;
    long offset;  // of the byte changed, or -1 to cut the file short
  } cases[] = {{"first block", 10}, {"later block", 7 * 65536 + 3}, {"cut short", -1}};
  for (const auto& c : cases) {
    for (unsigned helpers : {0u, 2u}) {
      for (bool counted : {true, false}) {
        TextFile file(text);
        PassRun run(file.path());
        run.length = text.size();
        SpoolSettings settings = helperSettings(helpers);
        settings.countBytes = counted;
        run.firstPass(settings, true);
        if (c.offset >= 0) {
          file.poke(c.offset, text[static_cast<std::size_t>(c.offset)] == 'x' ? 'y' : 'x');
        } else {
          file.write(text.substr(0, text.size() / 2), "wb");
        }
        Failure failure;
        failure.status = -1;
        try {
          run.outputPass();
        } catch (const Failure& f) {
          failure = f;
        }
        EXPECT_EQ(failure.status, 1)
            << c.what << ", helpers " << helpers << ", counted " << counted;
        EXPECT_EQ(failure.message,
                  std::string("Input file ") + file.path() + " changed while it was read\n")
            << c.what << ", helpers " << helpers << ", counted " << counted;
      }
    }
  }
}

// With the input page named nothing uses the counts: neither source makes them, with or
// without escapes or helpers, and the text is the counted runs' text.
TEST(InputReplay, NothingIsCountedWhereNothingUsesTheCounts) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  const std::string text = largeText(kReplayMinimumSize + 3 * kChannelBufferSize + 5);
  TextFile file(text);
  for (const SpoolSettings& settings : {SpoolSettings{}, qpSettings(), helperSettings(2)}) {
    for (const bool readAgain : {false, true}) {
      SCOPED_TRACE(std::string(readAgain ? "read again" : "copied") +
                   (settings.qpDecode ? ", with escapes" : "") +
                   (settings.readHelpers > 0 ? ", helpers" : ""));
      PassRun counted(file.path());
      counted.length = text.size();
      counted.firstPass(settings, readAgain);
      ASSERT_TRUE(hasUpperHalfBytes(counted.histogram));

      SpoolSettings uncountedSettings = settings;
      uncountedSettings.countBytes = false;
      PassRun uncounted(file.path());
      uncounted.length = text.size();
      uncounted.firstPass(uncountedSettings, readAgain);
      EXPECT_FALSE(hasUpperHalfBytes(uncounted.histogram));
      EXPECT_EQ(uncounted.outputPass(), counted.outputPass());
      EXPECT_TRUE(uncounted.outputPassToFile() == counted.outputPassToFile());
    }
  }
}

// What a detector may ask to see: the start of the text as the output passes see it, the
// same from either source, and nothing more than it asked for.
TEST(InputReplay, EitherSourceKeepsTheSameSampleOfTheText) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  const std::string text = largeText(kReplayMinimumSize + 5 * kChannelBufferSize + 100);
  for (const SpoolSettings& settings : {SpoolSettings{}, qpSettings(), helperSettings(2)}) {
    for (std::size_t limit :
         {std::size_t{1}, std::size_t{65536}, std::size_t{65537}, std::size_t{3} << 20}) {
      SCOPED_TRACE(std::to_string(limit) + (settings.qpDecode ? " with escapes" : "") +
                   (settings.readHelpers > 0 ? ", blocks read at once after it" : ""));
      TextFile file(text);
      PassRun copied(file.path());
      TextSample copiedSample(limit);
      copied.source->firstPass(copied.in, settings, copied.histogram, &copiedSample);
      const std::string stored = spoolContents(copied.spool);

      PassRun replayed(file.path());
      ASSERT_TRUE(replayed.replay.begin(replayed.in, replayed.spool, settings, false));
      TextSample replayedSample(limit);
      replayed.replay.firstPass(replayed.in, settings, replayed.histogram, &replayedSample);

      EXPECT_EQ(std::string(copiedSample.view()), stored.substr(0, limit));
      EXPECT_EQ(std::string(replayedSample.view()), stored.substr(0, limit));
      for (std::size_t k = 0; k < 128; ++k) {
        EXPECT_EQ(replayed.histogram.records[k].count, copied.histogram.records[k].count) << k;
      }
    }
  }
}

// With the UTF-8 census fed by the first pass, the counts of the text are left out while it
// may be UTF-8; wherever the census turns the text down, they are those of the text counted
// without it, from either source: made again over the whole text when an upper-half byte was
// left out, complete as they are when only ASCII was.
TEST(InputReplay, CountsLeftOutForTheCensusAreMadeWhereverItTurnsTheTextDown) {
  SKIP_UNLESS_FILES_ARE_READ_AGAIN();
  std::mt19937 random(8);
  const char* const letters[] = {"\xD0\xB0", "\xD1\x8F", "\xD0\x81", "\xD1\x91"};  // а я Ё ё
  std::string russian;
  while (russian.size() < kReplayMinimumSize + 3 * kChannelBufferSize) {
    for (int k = static_cast<int>(random() % 9); k > 0; --k) russian += letters[random() % 4];
    russian += random() % 7 == 0 ? '\n' : ' ';
  }
  std::string chinese;
  while (chinese.size() < kReplayMinimumSize + 100) chinese += "\xE4\xB8\xAD\xE6\x96\x87 ";
  std::string koi8;
  while (koi8.size() < kReplayMinimumSize + 100) koi8 += "\xD0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2\n";
  const std::string ascii(kReplayMinimumSize + 2 * kChannelBufferSize + 7, 'a');
  const struct {
    const char* what;
    std::string text;
    bool utf8;  // what the census answers
  } cases[] = {
      {"UTF-8", russian, true},
      {"UTF-8, an invalid byte late", russian + "\xFF\xC1\xC2", false},
      {"UTF-8, a letter cut by the end", russian + "\xD0", true},
      {"UTF-8 of another script", chinese, false},
      {"UTF-8, but for the first byte", "\xC1" + russian, false},
      {"the mark, then 8-bit text", "\xEF\xBB\xBF" + koi8, true},
      {"ASCII, then 8-bit text", ascii + koi8, false},
      {"ASCII, then UTF-8, then 8-bit text", ascii + russian + koi8, false},
      {"8-bit text", koi8, false},
      {"ASCII", ascii, false},
  };
  for (const auto& c : cases) {
    TextFile file(c.text);
    for (const SpoolSettings& settings : {SpoolSettings{}, qpSettings(), helperSettings(2)}) {
      for (const bool readAgain : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (readAgain ? ", read again" : ", copied") +
                     (settings.qpDecode ? ", with escapes" : "") +
                     (settings.readHelpers > 0 ? ", blocks read at once" : ""));
        PassRun plain(file.path());
        plain.firstPass(settings, readAgain);
        PassRun counted(file.path());
        if (readAgain) {
          ASSERT_TRUE(counted.replay.begin(counted.in, counted.spool, settings, false));
          counted.source = &counted.replay;
        } else if (settings.readHelpers > 0) {
          // As for a pipe: the copy is written, and counted, behind the first pass.
          counted.spool.writeBehind();
        }
        Utf8Census census;
        counted.source->firstPass(counted.in, settings, counted.histogram, nullptr, &census);
        ASSERT_EQ(census.finish(), c.utf8);
        if (!c.utf8) {
          for (std::size_t k = 0; k < 128; ++k) {
            ASSERT_EQ(counted.histogram.records[k].count, plain.histogram.records[k].count) << k;
          }
        }
        // The output passes still read the whole text from its first byte.
        plain.length = counted.length = c.text.size();
        EXPECT_TRUE(counted.outputPass() == plain.outputPass());
      }
    }
  }
}

TEST(InputReplay, OnlyLargeRegularFilesAreReadAgain) {
  TextFile small("short text\n");
  PassRun run(small.path());
  EXPECT_FALSE(run.replay.begin(run.in, run.spool, {}, false));
  EXPECT_EQ(run.replay.begin(run.in, run.spool, {}, false, 1), readsFilesAgain());

  std::string text = "clipboard text";
  InputChannel clipboard;
  clipboard.openText(reinterpret_cast<unsigned char*>(text.data()), text.size());
  SpoolFile spool;
  spool.adopt(std::tmpfile());
  InputReplay replay;
  EXPECT_FALSE(replay.begin(clipboard, spool, {}, false, 0));
}

}  // namespace
}  // namespace glifon
