// Quoted-printable input: what -q decodes, and that detection sees the decoded text.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

struct QpCase {
  std::vector<std::string> options;
  std::string input;  // a named file, so that every byte arrives as it stands
  std::string text;   // what the first pass leaves
};

// An identity transfile shows the decoded text exactly as the first pass stored it.
TEST(QuotedPrintable, DecodesEscapesAndSoftLineBreaks) {
  const QpCase cases[] = {
      {{"-q"}, "=41", "A"},
      {{"-q"}, "=c3", "\xC3"},
      {{"-q"}, "=3D41", "=41"},
      {{"-q"}, "=G1", "=G1"},
      {{"-q"}, "=4", "=4"},
      {{"-q"}, "x=", "x="},
      {{"-q"}, "==41", "=A"},
      {{"-q"}, "=4=41", "=4A"},
      {{"-q"}, "abc=\r\ndef", "abc=\ndef"},
      {{"-q"}, "=41=\r\ndef", "Adef"},
      {{"-q"}, "=41=\ndef", "Adef"},
      {{"-q"}, "=41=\n\ndef", "A\ndef"},
      {{"-q"}, "=41=", "A="},
      {{"-q"}, "=0Dx", "\r\nx"},
      {{"-q"}, "=0D=0A", "\r\n\n"},
      {{"-q%"}, "%41=41", "A=41"},
      {{"-q", "-a"}, "=41", "A"},  // a separate argument is no special character
      {{}, "=41=\n", "=41=\n"},
  };
  e2e::writeFile("id", "\n\n");
  for (const QpCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    e2e::writeFile("in", c.input);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-t", "id", "in"});
    e2e::Invocation inv;
    inv.args = args;
    inv.unsetEnv = {"GLIFONPATH"};
    const e2e::Result r = e2e::run(inv);
    EXPECT_EQ(r.out, e2e::onConsole(c.text));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Encodes every upper-half byte and every special character, in both cases of hex digits,
// with a soft line break now and then after the first escape (never before a line end, where
// it would take the line end with it).
std::string encode(const std::string& text, char special) {
  std::string encoded;
  bool escaped = false;
  std::size_t sinceBreak = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || c == static_cast<unsigned char>(special)) {
      char escape[4];
      std::snprintf(escape, sizeof escape, i % 2 == 0 ? "%c%02X" : "%c%02x", special, c);
      encoded += escape;
      escaped = true;
    } else {
      encoded += static_cast<char>(c);
    }
    const bool lineEndNext = i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r');
    if (escaped && ++sinceBreak >= 20 && !lineEndNext && c != '\n') {
      encoded += special;
      encoded += i % 3 == 0 ? "\r\n" : "\n";
      sinceBreak = 0;
    }
  }
  return encoded;
}

TEST(QuotedPrintable, DetectionSeesTheDecodedText) {
  const e2e::Result plain = e2e::run({e2e::arg(e2e::samplePath("letter.koi8"))});
  ASSERT_EQ(plain.status, 0);
  const std::string letter = e2e::readFile(e2e::samplePath("letter.koi8"));
  for (const char* special : {"=", "%"}) {
    SCOPED_TRACE(special);
    const std::string encoded = e2e::writeFile("letter.qp", encode(letter, special[0]));
    const std::string option = std::string("-q") + (special[0] == '=' ? "" : special);
    const e2e::Result decoded = e2e::run({option, e2e::arg(encoded)});
    EXPECT_EQ(decoded.out, plain.out);
    EXPECT_EQ(decoded.err, plain.err);
    EXPECT_EQ(decoded.status, 0);
  }
}

}  // namespace
