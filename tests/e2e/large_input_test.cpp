// Large named inputs, which the program reads a second time instead of copying: the text
// written must be what the same text gives in small pieces, also when the output is the
// input itself, by the same name or through a hard link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e/harness.h"

namespace {

// Starts with an escape, so that soft line breaks count from the first byte on in every
// copy alike, and ends with a line end, so that copies join without changing each other.
const std::string kPiece =
    "=41 \xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2!\r\n"  // koi8 "Привет, мир!"
    "\xDA\xC1\xD0\xC9\xD3\xD8 \xD7 \xC6\xC1\xCA\xCC\xC5\rCR alone\r\r\n"
    "soft=\r\nbreak =3D=c3=C1\n"
    "\xCF\xCE\xC1 \xD3\xCB\xC1\xDA\xC1\xCC\xC1 \xDE\xD4\xCF-\xD4\xCF\n";

std::string repeated(const std::string& text, std::size_t times) {
  std::string all;
  all.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

TEST(LargeInput, ConvertsAsTheSameTextInPieces) {
  const std::string small = e2e::writeFile("small.txt", kPiece);
  const e2e::Result pieceRun =
      e2e::run({"-q", "-k", e2e::arg(small), e2e::arg(e2e::scratchDir() + "/small.out")});
  ASSERT_EQ(pieceRun.status, 0);
  const std::string piece = e2e::readFile(e2e::scratchDir() + "/small.out");
  ASSERT_FALSE(piece.empty());

  const std::size_t times = 3 * 1024 * 1024 / kPiece.size();
  const std::string large = e2e::writeFile("large.txt", repeated(kPiece, times));
  const std::string expected = repeated(piece, times);

  const e2e::Result toFile =
      e2e::run({"-q", "-k", e2e::arg(large), e2e::arg(e2e::scratchDir() + "/large.out")});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(toFile.err, e2e::onConsole("input koi8->cp866, output cp866\n"));
  EXPECT_TRUE(e2e::readFile(e2e::scratchDir() + "/large.out") == expected);

  const e2e::Result toStdout = e2e::run({"-q", "-k", e2e::arg(large)});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_TRUE(toStdout.out == e2e::onConsole(expected));

  // In place: the output file is the input file.
  const std::string inPlace = e2e::writeFile("in-place.txt", repeated(kPiece, times));
  const e2e::Result same = e2e::run({"-q", "-k", e2e::arg(inPlace), e2e::arg(inPlace)});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.err, e2e::onConsole("input koi8->cp866, output cp866\n"));
  EXPECT_TRUE(e2e::readFile(inPlace) == expected);

  // The output is another name for the input.
  const std::string linked = e2e::writeFile("linked.txt", repeated(kPiece, times));
  const std::string link = e2e::scratchDir() + "/link.txt";
  ASSERT_EQ(::link(linked.c_str(), link.c_str()), 0);
  const e2e::Result throughLink = e2e::run({"-q", "-k", e2e::arg(linked), e2e::arg(link)});
  EXPECT_EQ(throughLink.status, 0);
  EXPECT_TRUE(e2e::readFile(linked) == expected);
}

TEST(LargeInput, AllDecodesFrameTheWholeText) {
  const std::string small = e2e::writeFile("small.txt", kPiece);
  const e2e::Result pieceRun = e2e::run({"-q", "-a", "-k", e2e::arg(small)});
  ASSERT_EQ(pieceRun.status, 0);
  // One framed block: separator, report line, separator, then the text.
  const std::size_t second = pieceRun.out.find("------------------------", 1);
  ASSERT_NE(second, std::string::npos);
  const std::size_t textStart = pieceRun.out.find('\n', second) + 1;
  const std::string frame = pieceRun.out.substr(0, textStart);
  const std::string piece = pieceRun.out.substr(textStart);

  const std::size_t times = 2 * 1024 * 1024 / kPiece.size();
  const std::string large = e2e::writeFile("large.txt", repeated(kPiece, times));
  const e2e::Result run = e2e::run({"-q", "-a", "-k", e2e::arg(large)});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out == frame + repeated(piece, times));
}

}  // namespace
