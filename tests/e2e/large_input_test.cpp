// Large named inputs, which the program reads a second time instead of copying: the text
// written must be what the same text gives in small pieces, also when the output is the
// input itself, by the same name or through a hard link.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// Inputs large enough for a helper to read their blocks ahead: the same text as the pieces
// give, into a file and to standard output, in the modes whose work differs the most.
TEST(LargeInput, ReadAheadGivesTheTextOfThePieces) {
  const std::string small = e2e::writeFile("small.txt", kPiece);
  const std::size_t times = 12 * 1024 * 1024 / kPiece.size();
  const std::string largePath = e2e::writeFile("large.txt", repeated(kPiece, times));
  const std::vector<std::vector<std::string>> modes = {{"-k"}, {"-q", "-k"}, {"-kU"}, {}};
  for (const std::vector<std::string>& mode : modes) {
    std::string label;
    for (const std::string& m : mode) label += m + " ";
    SCOPED_TRACE(label);
    // The pieces and the large text, each to standard output and into a new file.
    const std::string out = e2e::scratchDir() + "/read-ahead.out";
    e2e::Result runs[2][2];
    std::string files[2];
    for (int large = 0; large < 2; ++large) {
      std::vector<std::string> args = mode;
      args.push_back(e2e::arg(large != 0 ? largePath : small));
      runs[large][0] = e2e::run(args);
      std::remove(out.c_str());
      args.push_back(e2e::arg(out));
      runs[large][1] = e2e::run(args);
      files[large] = e2e::readFile(out);
    }
    ASSERT_EQ(runs[0][0].status, 0) << runs[0][0].err;
    ASSERT_FALSE(files[0].empty());
    for (int toFile = 0; toFile < 2; ++toFile) {
      EXPECT_EQ(runs[1][toFile].status, 0);
      EXPECT_EQ(runs[1][toFile].err, runs[0][toFile].err);
    }
    EXPECT_TRUE(runs[1][0].out == repeated(runs[0][0].out, times));
    EXPECT_TRUE(files[1] == repeated(files[0], times));
  }
}

// An interrupt ends a run whose input a helper reads ahead as it ends any other: the helper
// takes no signal, and neither holds the process back nor makes it end otherwise. The run
// writes to a pipe that is read for a while, and then either read on or left full.
TEST(LargeInput, AnInterruptEndsARunThatReadsAhead) {
  if (e2e::targetPlatform() != "posix") GTEST_SKIP() << "signals of a POSIX program";
  const std::size_t times = 24 * 1024 * 1024 / kPiece.size();
  const std::string large = e2e::writeFile("interrupted.txt", repeated(kPiece, times));
  const std::string program = e2e::programPath();
  for (const int signal : {SIGINT, SIGTERM}) {
    for (const bool readOn : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (readOn ? ", read on" : ", left full"));
      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        dup2(ends[1], 1);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        close(ends[0]);
        close(ends[1]);
        execl(program.c_str(), program.c_str(), "-k", large.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      close(ends[1]);
      // Past the blocks that are read before a helper reads ahead.
      std::vector<char> buffer(1 << 16);
      std::size_t got = 0;
      while (got < 8u * 1024 * 1024) {
        const ssize_t n = read(ends[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ASSERT_EQ(kill(child, signal), 0);
      // Slowly, so that the run is still going when the signal comes.
      if (readOn) {
        while (read(ends[0], buffer.data(), buffer.size()) > 0) usleep(1000);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      close(ends[0]);
      EXPECT_TRUE(WIFSIGNALED(status));
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), signal);
      }
    }
  }
}

}  // namespace
