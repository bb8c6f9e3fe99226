// Line ends of a named input, and what a soft line break takes with it: every case as a text
// of its own, with its telling bytes placed at each 64 KiB refill of the input in turn, and
// all of them together in an input large enough to be read a second time instead of copied.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// The program reads its input in blocks of this size.
constexpr std::size_t kBlock = 64 * 1024;

struct LineEndCase {
  bool qp;            // run with -q (the text then starts with an escape, so soft breaks count)
  std::string piece;  // the bytes under test
  std::string text;   // what they become
};

const LineEndCase kCases[] = {
    // A CR before an LF, and a run of CRs before an LF (as a double conversion leaves it),
    // is one line end; every other CR is one LF, so a CR-only text keeps its blank lines.
    {false, "a\r\nb", "a\nb"},
    {false, "a\r\r\nb", "a\nb"},
    {false, "a\r\r\r\nb", "a\nb"},
    {false, "a\rb", "a\nb"},
    {false, "a\r\rb", "a\n\nb"},
    {false, "a\r\r\rb", "a\n\n\nb"},
    {false, "a\r\n\rb", "a\n\nb"},
    {false, "a\n\r\nb", "a\n\nb"},
    {false, "a\n\nb", "a\n\nb"},
    // An encoded CR answered by the quoted-printable step: CR, then LF unless an LF follows.
    {true, "=0Dx", "\r\nx"},
    {true, "=0D\nx", "\r\nx"},
    {true, "=0D\r\nx", "\r\nx"},
    {true, "=0D\rx", "\r\n\nx"},
    {true, "=0D=0Ax", "\r\n\nx"},
    // A soft line break takes its line end, and the next byte only when the two are a pair.
    {true, "b=\nX", "bX"},
    {true, "b=\r\nX", "bX"},
    {true, "b=\n\rX", "bX"},
    {true, "b=\rX", "bX"},
    {true, "b=\n\nX", "b\nX"},
    {true, "b=\r\rX", "b\nX"},
    {true, "b=\r\r\nX", "b\nX"},
    {true, "b=\n\n\nX", "b\n\nX"},
    {true, "b=\r\n\r\nX", "b\nX"},
    // Line ends without -q: the special character is an ordinary one.
    {false, "b=\n\nX", "b=\n\nX"},
};

const std::string kQpStart = "=41";  // decodes to "A", and soft breaks count from here on

// The case's piece placed so that a refill falls before each of its bytes in turn, and once
// after it; the result comes with it.
void placeAtRefills(const LineEndCase& c, std::string* input, std::string* text) {
  for (std::size_t k = 0; k <= c.piece.size(); ++k) {
    // The piece starts k bytes before the next refill after what is there already.
    const std::size_t boundary = (input->size() / kBlock + 1) * kBlock;
    const std::size_t filler = boundary - k - input->size();
    input->append(filler, 'f');
    text->append(filler, 'f');
    *input += c.piece;
    *text += c.text;
  }
}

std::string label(const LineEndCase& c) {
  return (c.qp ? "-q " : "") + testing::PrintToString(c.piece);
}

// Runs the program over the input file and returns what it wrote into the output file.
std::string convert(bool qp, const std::string& input) {
  const std::string in = e2e::writeFile("in.txt", input);
  const std::string out = e2e::scratchDir() + "/out.txt";
  std::vector<std::string> args = {"-k"};
  if (qp) args.push_back("-q");
  args.push_back(e2e::arg(in));
  args.push_back(e2e::arg(out));
  const e2e::Result r = e2e::run(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, e2e::onConsole("input koi8->cp866, output cp866\n"));
  return e2e::readFile(out);
}

TEST(LineEnds, EachCaseAsAWholeText) {
  for (const LineEndCase& c : kCases) {
    SCOPED_TRACE(label(c));
    const std::string start = c.qp ? kQpStart : "";
    EXPECT_EQ(convert(c.qp, start + c.piece), (c.qp ? "A" : "") + c.text);
  }
}

TEST(LineEnds, CrsAtTheEndOfTheInput) {
  const struct {
    std::string input;
    std::string text;
  } cases[] = {
      {"a\r", "a\n"},
      {"\r", "\n"},
      {"a\r\r", "a\n\n"},
      {"a\n\r", "a\n\n"},
      {"a\r\n", "a\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(convert(false, c.input), c.text);
  }
  // A CR run that reaches the end of a block and of the input.
  const std::string filler(kBlock - 2, 'f');
  EXPECT_TRUE(convert(false, filler + "\r\r\r") == filler + "\n\n\n");
  // An encoded CR, or a soft break, at the very end.
  EXPECT_EQ(convert(true, "=0D"), "\r\n");
  EXPECT_EQ(convert(true, "=0D\r"), "\r\n\n");
  EXPECT_EQ(convert(true, "=41=\n"), "A");
  EXPECT_EQ(convert(true, "=41=\n\n"), "A\n");
}

TEST(LineEnds, EachCaseAtEveryRefill) {
  for (const LineEndCase& c : kCases) {
    SCOPED_TRACE(label(c));
    std::string input = c.qp ? kQpStart : "";
    std::string text = c.qp ? "A" : "";
    placeAtRefills(c, &input, &text);
    input += "|";
    text += "|";
    ASSERT_LT(input.size(), std::size_t{1024 * 1024});  // copied, not read a second time
    EXPECT_TRUE(convert(c.qp, input) == text);
  }
}

TEST(LineEnds, LargeInputReadTwiceGivesTheSameBytes) {
  // Every case at every refill, in one input of more than 1 MiB, which the program reads a
  // second time instead of copying it: once with -q and every case, once without and the
  // cases that do not need it.
  for (const bool qp : {true, false}) {
    SCOPED_TRACE(qp ? "-q" : "no -q");
    std::string input = qp ? kQpStart : "";
    std::string text = qp ? "A" : "";
    for (const LineEndCase& c : kCases) {
      if (c.qp && !qp) continue;
      // Under -q a special character before a line end is a soft break.
      if (!c.qp && qp && c.piece.find('=') != std::string::npos) continue;
      placeAtRefills(c, &input, &text);
    }
    // Blocks of CRs, whole and across refills, before an LF and before other bytes.
    input += std::string(kBlock + 7, '\r') + "x" + std::string(kBlock + 3, '\r') + "\nx";
    text += std::string(kBlock + 7, '\n') + "x" + "\nx";
    while (input.size() < 3 * 1024 * 1024 / 2) {
      input += "line\r\r";
      text += "line\n\n";
    }
    input += "end\r";
    text += "end\n";
    EXPECT_TRUE(convert(qp, input) == text);
  }
}

}  // namespace
