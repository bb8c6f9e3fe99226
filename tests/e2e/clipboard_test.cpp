// The clipboard as source and destination of the text, on the builds that have the clipboard
// channel (nt under wine, os2 over its emulated clipboard), and the letter 'c' on the build
// that has no clipboard (dos). The posix build's clipboard is the desktop's UTF-8 text:
// clipboard_desktop_test.cpp.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/clipboard_access.h"
#include "e2e/harness.h"

namespace {

using e2e::onConsole;

// "Привет, мир" in koi8, cp866 and cp1251.
const std::string kKoi8 = "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2";
const std::string kCp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0";
const std::string kCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0";

const char kKoi8Report[] = "input koi8->cp866, output cp866\n";

std::string label(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += "[" + a + "] ";
  return text;
}

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::hasClipboard()) GTEST_SKIP() << "this build has no clipboard channel";
  }
};

struct ClipboardCase {
  std::vector<std::string> args;
  std::optional<std::string> before;  // none: no text on the clipboard
  std::optional<std::string> after;
  std::string err;
  int status;
};

void expectClipboardRun(const ClipboardCase& c) {
  SCOPED_TRACE(label(c.args));
  if (c.before) {
    e2e::clipboard::setText(*c.before);
  } else {
    e2e::clipboard::clear();
  }
  const e2e::Result r = e2e::clipboard::runWithClipboard(c.args);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, onConsole(c.err));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(e2e::clipboard::text(), c.after);
}

TEST_F(Clipboard, TextIsConvertedWhereItIs) {
  const ClipboardCase cases[] = {
      {{"-c", "-k"}, kKoi8, kCp866, kKoi8Report, 0},
      {{"-ckW"}, kKoi8, kCp1251, "input koi8->cp866, output cp1251\n", 0},
      // Line ends stay as they were, the lone CR included: only upper-half bytes change.
      {{"-c", "-k"},
       "A\r\n" + kKoi8 + "\r\nB\rC\r",
       "A\r\n" + kCp866 + "\r\nB\rC\r",
       kKoi8Report,
       0},
      {{"-c", "-k"}, "\n\n", "\n\n", kKoi8Report, 0},
      // An empty text stays empty.
      {{"-c", "-k"}, "", "", kKoi8Report, 0},
      // No text on the clipboard: the run ends before anything else, the clipboard as it was.
      {{"-c", "-k"}, std::nullopt, std::nullopt, "Can not open clipboard\n", 1},
      {{"-c"}, std::nullopt, std::nullopt, "Can not open clipboard\n", 1},
  };
  for (const ClipboardCase& c : cases) expectClipboardRun(c);
}

TEST_F(Clipboard, PathsAndAllDecodesHaveNoPart) {
  const std::string output = e2e::scratchDir() + "/out.txt";
  const ClipboardCase cases[] = {
      // An input path before 'c' is never opened.
      {{"missing.txt", "-c", "-k"}, kKoi8, kCp866, kKoi8Report, 0},
      // After 'c' the first path ends the scan: neither it nor what follows counts.
      {{"-c", "-k", "missing.txt", "-W"}, kKoi8, kCp866, kKoi8Report, 0},
      {{"-ck", e2e::arg(output)}, kKoi8, kCp866, kKoi8Report, 0},
      // One decode is written and the report goes to standard error, whatever the order of
      // 'a' and 'c'.
      {{"-c", "-a", "-k"}, kKoi8, kCp866, kKoi8Report, 0},
      {{"-a", "-c", "-k"}, kKoi8, kCp866, kKoi8Report, 0},
      {{"-ack"}, kKoi8, kCp866, kKoi8Report, 0},
  };
  for (const ClipboardCase& c : cases) expectClipboardRun(c);
  EXPECT_FALSE(exists(output));
}

TEST_F(Clipboard, QuotedPrintableTextComesBackShorter) {
  const ClipboardCase cases[] = {
      // The clipboard holds exactly the decoded text, nothing of the longer text after it.
      {{"-c", "-kq"}, "=F0=D2x", "\x8F\xE0x", kKoi8Report, 0},
      {{"-c", "-kq"},
       "ab=F0=D2=C9=D7=C5=D4 cd",
       "ab" + kCp866.substr(0, 6) + " cd",
       kKoi8Report,
       0},
      // A text that ends in the special character, or in it and one digit, ends normally.
      {{"-c", "-kq"}, "ab=", "ab=", kKoi8Report, 0},
      {{"-c", "-kq"}, "ab=F", "ab=F", kKoi8Report, 0},
      {{"-c", "-kq%"}, "ab%", "ab%", kKoi8Report, 0},
      // A decoded zero byte ends the clipboard's text.
      {{"-c", "-kq"}, "ab=00cd", "ab", kKoi8Report, 0},
  };
  for (const ClipboardCase& c : cases) expectClipboardRun(c);
}

TEST_F(Clipboard, SoftLineBreaksKeepTheLinesAfterThem) {
  // The clipboard's text keeps its own line ends; a soft break takes its line end, and the
  // byte after it only when the two are CR LF or LF CR.
  const ClipboardCase cases[] = {
      {{"-c", "-kq"}, "=41=\n\nX", "A\nX", kKoi8Report, 0},
      {{"-c", "-kq"}, "=41=\r\rX", "A\rX", kKoi8Report, 0},
      {{"-c", "-kq"}, "=41=\r\nX", "AX", kKoi8Report, 0},
      {{"-c", "-kq"}, "=41=\n\rX", "AX", kKoi8Report, 0},
      {{"-c", "-kq"}, "=41=\r\n\r\nX", "A\r\nX", kKoi8Report, 0},
      // Runs of CRs stay as they are.
      {{"-c", "-kq"}, "=41 a\r\rb\r\r\nc", "A a\r\rb\r\r\nc", kKoi8Report, 0},
      {{"-c", "-k"}, "a\r\rb\r", "a\r\rb\r", kKoi8Report, 0},
  };
  for (const ClipboardCase& c : cases) expectClipboardRun(c);
}

TEST_F(Clipboard, TransfileTranslatesTheClipboard) {
  e2e::writeFile("table.txt", "abc\nxyz\n");
  const ClipboardCase cases[] = {
      {{"-c", "-t", "table.txt"}, "cab d\r\n", "zxy d\r\n", "", 0},
      {{"-t", "table.txt", "-c"}, "cab d\r\n", "zxy d\r\n", "", 0},
  };
  for (const ClipboardCase& c : cases) expectClipboardRun(c);
}

TEST_F(Clipboard, DetectionAgreesWithTheFileChannel) {
  // The same text through the clipboard and through named files: the same decode, the same
  // bytes. The sample has LF line ends, which neither channel changes.
  const std::string sample = e2e::readFile(e2e::samplePath("letter.koi8"));
  ASSERT_FALSE(sample.empty());
  const std::string in = e2e::writeFile("letter.txt", sample);
  const std::string out = e2e::scratchDir() + "/letter.out";
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"-n"}, {"-W"}}) {
    SCOPED_TRACE(label(options));
    std::vector<std::string> fileArgs = options;
    fileArgs.push_back(e2e::arg(in));
    fileArgs.push_back(e2e::arg(out));
    const e2e::Result byFile = e2e::run(fileArgs);
    ASSERT_EQ(byFile.status, 0);

    e2e::clipboard::setText(sample);
    std::vector<std::string> clipArgs = options;
    clipArgs.push_back("-c");
    const e2e::Result byClipboard = e2e::clipboard::runWithClipboard(clipArgs);
    EXPECT_EQ(byClipboard.status, 0);
    EXPECT_EQ(byClipboard.out, "");
    EXPECT_EQ(byClipboard.err, byFile.err);
    EXPECT_EQ(e2e::clipboard::text(), e2e::readFile(out));
  }
}

// UTF-16LE of a text, for the few characters used here.
std::string utf16le(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST_F(Clipboard, UnicodeReadersGetTheConvertedText) {
  if (e2e::targetPlatform() != "nt") GTEST_SKIP() << "CF_UNICODETEXT is a Windows item";
  // A Unicode program's text: the plain text the program reads is made from it in the
  // system's code page. Latin and Cyrillic letters, so that it has upper-half bytes in
  // whichever code page that is.
  const std::string unicode =
      utf16le(u"Gr\u00FC\u00DFe caf\u00E9 \u041F\u0440\u0438\u0432\u0435\u0442");
  e2e::clipboard::setUnicodeText(unicode);
  const std::optional<std::string> before = e2e::clipboard::text();
  ASSERT_TRUE(before.has_value());
  ASSERT_NE(before->find_first_of(std::string("\x80\x81\x82\xDF\xE9\xEF\xF0\xFC", 8)),
            std::string::npos)
      << "no upper-half byte in the plain text; nothing would change";

  // What the run must leave: the plain text converted as a named file would be.
  const std::string in = e2e::writeFile("before.txt", *before);
  const std::string out = e2e::scratchDir() + "/after.txt";
  ASSERT_EQ(e2e::run({"-k", "-W", e2e::arg(in), e2e::arg(out)}).status, 0);
  const std::string converted = e2e::readFile(out);
  ASSERT_NE(converted, *before);

  e2e::clipboard::setUnicodeText(unicode);
  const e2e::Result r = e2e::clipboard::runWithClipboard({"-c", "-k", "-W"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::clipboard::text(), converted);
  // A Unicode reader pastes the converted text, not the text that was there before.
  const std::optional<std::string> unicodeAfter = e2e::clipboard::unicodeText();
  ASSERT_TRUE(unicodeAfter.has_value());
  EXPECT_NE(*unicodeAfter, unicode);
  e2e::clipboard::setText(converted);
  EXPECT_EQ(unicodeAfter, e2e::clipboard::unicodeText());
}

// Handing the text back on Windows NT when the system refuses a call of it. The program built
// for the tests refuses the calls named in GLIFON_CLIPBOARD_FAULTS, one name for each refused
// call. The run ends with the message, the system's text for the error on the next line and
// status 1, and the user's text stays on the clipboard: the original when the converted text
// could not be set; none only when even the original could not be set back.
TEST_F(Clipboard, AFailedHandBackSaysSoAndKeepsTheText) {
  if (e2e::targetPlatform() != "nt") GTEST_SKIP() << "the hand-back that can fail is Windows'";
  const unsigned long kNotEnoughMemory = 8;  // ERROR_NOT_ENOUGH_MEMORY
  const unsigned long kAccessDenied = 5;     // ERROR_ACCESS_DENIED
  const struct {
    std::string faults;
    unsigned long error;  // 0: the run succeeds
    std::optional<std::string> after;
  } cases[] = {
      {"SetClipboardData", kNotEnoughMemory, kKoi8},
      {"EmptyClipboard", kAccessDenied, kKoi8},
      {"GlobalAlloc", kNotEnoughMemory, kKoi8},
      {"SetClipboardData,SetClipboardData", kNotEnoughMemory, std::nullopt},
      {"", 0, kCp866},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("faults: " + c.faults);
    std::string err = kKoi8Report;
    if (c.error != 0) {
      const std::string text = e2e::clipboard::systemMessage(c.error);
      ASSERT_FALSE(text.empty());
      err += "Can not write clipboard\n" + text + "\n";
    }
    e2e::clipboard::setText(kKoi8);
    e2e::Invocation invocation;
    invocation.program = e2e::clipboard::faultsProgram();
    invocation.args = {"-c", "-k"};
    invocation.env["GLIFON_CLIPBOARD_FAULTS"] = c.faults;
    const e2e::Result r = e2e::clipboard::runWithClipboard(invocation);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, onConsole(err));
    EXPECT_EQ(r.status, c.error != 0 ? 1 : 0);
    EXPECT_EQ(e2e::clipboard::text(), c.after);
  }

  // A text that a Unicode program put there comes back as the same plain text.
  e2e::clipboard::setUnicodeText(utf16le(u"caf\u00E9 \u041F\u0440\u0438"));
  const std::optional<std::string> before = e2e::clipboard::text();
  ASSERT_TRUE(before.has_value());
  e2e::Invocation invocation;
  invocation.program = e2e::clipboard::faultsProgram();
  invocation.args = {"-c", "-k"};
  invocation.env["GLIFON_CLIPBOARD_FAULTS"] = "SetClipboardData";
  EXPECT_EQ(e2e::clipboard::runWithClipboard(invocation).status, 1);
  EXPECT_EQ(e2e::clipboard::text(), before);

  // The program users run has no such hook: the variable changes nothing.
  e2e::clipboard::setText(kKoi8);
  invocation.program.clear();
  const e2e::Result shipped = e2e::clipboard::runWithClipboard(invocation);
  EXPECT_EQ(shipped.status, 0);
  EXPECT_EQ(shipped.err, onConsole(kKoi8Report));
  EXPECT_EQ(e2e::clipboard::text(), kCp866);
}

TEST(NoClipboard, TheLetterCHasNoMeaning) {
  if (e2e::hasClipboard()) GTEST_SKIP() << "this build has the clipboard channel";
  if (e2e::hasDesktopClipboard()) GTEST_SKIP() << "this build has the desktop's clipboard";
  const std::string in = e2e::writeFile("in.txt", kKoi8);
  const std::string out = e2e::scratchDir() + "/out.txt";
  // Standard input to standard output.
  e2e::Result r = e2e::run({"-c", "-k"}, kKoi8);
  EXPECT_EQ(r.out, onConsole(kCp866));
  EXPECT_EQ(r.err, onConsole(kKoi8Report));
  EXPECT_EQ(r.status, 0);
  // Paths count as they do without 'c'.
  r = e2e::run({"-ck", e2e::arg(in), e2e::arg(out)});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, onConsole(kKoi8Report));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::readFile(out), kCp866);
}

}  // namespace
