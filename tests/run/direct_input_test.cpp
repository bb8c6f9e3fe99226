// Reading the input straight into the output: the very text the spool copy gives, for every
// first-pass setting, and refused where the output could be the input.

#include "run/direct_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/file_identity.h"
#include "run/passes.h"
#include "run/stream_fixtures.h"
#include "tables/code_tables.h"

namespace glifon {
namespace {

// Bytes that steer the first pass (CRs, LFs, escapes, soft breaks) among ordinary ones.
std::string steeringText(std::mt19937& random, std::size_t length) {
  static const char* const kPieces[] = {"\r", "\n", "\r\n", "=C1", "=e4", "=0D", "=0A", "=\n",
                                        "=\r\n", "=G", "=", "\xC1", "\xFF", "ab", " "};
  std::string text = "=41";
  while (text.size() < length) text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
  text.resize(length);
  return text;
}

// One output pass from source over the text of input, through koi8 -> cp866 -> cp1251.
std::string converted(TextSource& source, InputChannel& in, const SpoolSettings& settings,
                      std::size_t room) {
  Histogram histogram;
  resetHistogram(histogram);
  source.firstPass(in, settings, histogram, nullptr);
  std::string memory(room, '\0');
  OutputChannel output;
  output.openText(reinterpret_cast<unsigned char*>(memory.data()), memory.size());
  outputPass(source, CodeTables[1].fromPage, CodeTables[2].toPage, output);
  output.finish();
  memory.resize(output.textLength());
  return memory;
}

TEST(DirectInput, GivesTheTextOfTheSpoolCopy) {
  const SpoolSettings settings[] = {
      {true, false, '='}, {true, true, '='}, {false, true, '='}, {true, true, 0x0A}};
  std::mt19937 random(77);
  const std::size_t lengths[] = {0, 1, 5, 1000, kChannelBufferSize + 2, 3 * kChannelBufferSize + 1};
  for (const SpoolSettings& s : settings) {
    for (std::size_t length : lengths) {
      const std::string text = steeringText(random, length);
      std::FILE* first = streamOf(text);
      InputChannel copyIn;
      copyIn.openStream(first, "input");
      SpoolFile spool;
      spool.adopt(std::tmpfile());
      SpoolCopy copy(spool);
      const std::string expected = converted(copy, copyIn, s, text.size() + 1);
      std::fclose(first);

      std::FILE* second = streamOf(text);
      InputChannel directIn;
      directIn.openStream(second, "input");
      DirectInput direct;
      if (!direct.begin(directIn, s)) {
        std::fclose(second);
        GTEST_SKIP() << "standard output cannot be told from the input here";
      }
      EXPECT_EQ(converted(direct, directIn, s, text.size() + 1), expected)
          << "length " << length << " qp " << s.qpDecode << " special " << int{s.qpChar};
      std::fclose(second);
    }
  }
}

TEST(DirectInput, RefusedWhenStandardOutputIsTheInput) {
  FileIdentity out;
  if (!identifyStream(stdout, &out)) GTEST_SKIP() << "no identity for standard output";
  // Standard output itself as the input: the same file by any measure.
  InputChannel in;
  in.openStream(stdout, nullptr);
  DirectInput direct;
  EXPECT_FALSE(direct.begin(in, SpoolSettings{}));
}

}  // namespace
}  // namespace glifon
