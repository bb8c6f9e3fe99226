// The run over a text clipboard: what the clipboard's text becomes, and what is read from and
// handed back to a fake clipboard that logs its calls.

#include "run/text_clipboard_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>  // mkdtemp
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/collected_messages.h"
#include "base/failure.h"
#include "io/utf8.h"
#include "run/whole_run.h"
#include "tables/standard_tables.h"

namespace glifon {
namespace {

const std::string kHello = "Привет, мир";
// Long enough for the letter-frequency rating, which reads the most frequent letters.
const std::string kParagraph =
    "Старая библиотека на площади открылась снова после долгого ремонта. Теперь\n"
    "в ней светлые залы, новые полки и удобные столы у окон, а на втором этаже\n"
    "появился читальный зал, где можно спокойно работать до позднего вечера.\n";

// The text in an 8-bit page, through the standard table (every character here has a byte).
std::string inPage(StandardPage page, const std::string& utf8) {
  std::string bytes;
  for (const char32_t c : decodeUtf8(utf8)) {
    bytes.push_back(static_cast<char>(c < 0x80 ? static_cast<int>(c) : byteOf(page, c)));
  }
  return bytes;
}

// 8-bit bytes shown through Latin-1 and copied as UTF-8: each byte is the character of its
// value.
std::string throughLatin1(const std::string& bytes) {
  std::string utf8;
  for (const char b : bytes) appendUtf8(utf8, static_cast<unsigned char>(b));
  return utf8;
}

// UTF-8 read as Windows-1251 and copied as UTF-8 again.
std::string utf8ReadAs1251(const std::string& utf8) {
  std::string shown;
  for (const char b : utf8) {
    const unsigned char byte = static_cast<unsigned char>(b);
    appendUtf8(shown, byte < 0x80 ? byte : unicodeOf(StandardPage::windows1251, byte));
  }
  return shown;
}

struct RepairCase {
  const char* what;
  std::string before;
  std::string after;
  std::string report;
};

void expectRepairs(const std::vector<RepairCase>& cases, const TextClipboardSettings& settings) {
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ClipboardRepair repair = repairClipboardText(c.before, settings);
    EXPECT_EQ(repair.text, c.after);
    EXPECT_EQ(repair.reportLine, c.report);
  }
}

TEST(TextClipboardRun, TheSecondDetectorMendsMojibakeAndKeepsWhatIsRight) {
  const std::vector<RepairCase> cases = {
      {"utf-8 mojibake", "РџСЂРёРІРµС‚", "Привет",
       "input utf-8 read as windows-1251, output utf-8\n"},
      {"mojibake with its line ends", utf8ReadAs1251(kHello) + ",\r\nok\rend\n",
       kHello + ",\r\nok\rend\n", "input utf-8 read as windows-1251, output utf-8\n"},
      {"8-bit shown through latin-1", "Ïðèâåò", "Привет",
       "input windows-1251 read as latin-1, output utf-8\n"},
      {"8-bit bytes as they are", inPage(StandardPage::windows1251, kHello), kHello,
       "input windows-1251, output utf-8\n"},
      {"koi8-r bytes", inPage(StandardPage::koi8r, kParagraph), kParagraph,
       "input koi8-r, output utf-8\n"},
      {"plain russian", kHello + "!\r\n", kHello + "!\r\n", "input utf-8, output utf-8\n"},
      {"ascii", "plain\ttext\r\n", "plain\ttext\r\n", "input ascii, output utf-8\n"},
      {"empty", "", "", "input ascii, output utf-8\n"},
  };
  expectRepairs(cases, TextClipboardSettings{});
}

TEST(TextClipboardRun, TheLetterFrequencyRatingReadsEightBitBytes) {
  const std::string cp1251 = inPage(StandardPage::windows1251, kParagraph);
  const std::string koi8 = inPage(StandardPage::koi8r, kParagraph);
  const std::vector<RepairCase> cases = {
      {"cp1251 bytes", cp1251, kParagraph, "input cp1251->cp866, output utf-8\n"},
      {"koi8 bytes", koi8, kParagraph, "input koi8->cp866, output utf-8\n"},
      // The Latin-1 bytes of the characters are the 8-bit text.
      {"cp1251 shown through latin-1", throughLatin1(cp1251), kParagraph,
       "input cp1251->cp866, output utf-8\n"},
      {"koi8 shown through latin-1, crlf", throughLatin1(koi8) + "\r\n", kParagraph + "\r\n",
       "input koi8->cp866, output utf-8\n"},
      // Unicode text beyond Latin-1 is no 8-bit text: as it is.
      {"plain russian", kParagraph, kParagraph, "input utf-8, output utf-8\n"},
      {"mojibake", utf8ReadAs1251(kParagraph), utf8ReadAs1251(kParagraph),
       "input utf-8, output utf-8\n"},
      // No upper-half byte: the text as cp866, unchanged.
      {"ascii", "plain\r\n", "plain\r\n", "input cp866->cp866, output utf-8\n"},
      {"empty", "", "", "input cp866->cp866, output utf-8\n"},
  };
  TextClipboardSettings settings;
  settings.byModel = false;
  expectRepairs(cases, settings);
}

TEST(TextClipboardRun, TheRatingTriesThreePagesWhenAsked) {
  TextClipboardSettings settings;
  settings.byModel = false;
  settings.triedCount = 3;
  // iso8859-5 is not among them: its text comes out as some other decode's.
  const std::string iso = inPage(StandardPage::iso88595, kParagraph);
  const ClipboardRepair narrow = repairClipboardText(iso, settings);
  EXPECT_NE(narrow.text, kParagraph);
  EXPECT_EQ(narrow.reportLine.find("iso8859-5"), std::string::npos);
  settings.triedCount = 5;
  // (cp866->iso8859-5 has the map of iso8859-5->cp866, and the ranking takes it first.)
  const ClipboardRepair full = repairClipboardText(iso, settings);
  EXPECT_EQ(full.reportLine, "input cp866->iso8859-5, output utf-8\n");
  EXPECT_EQ(full.text, kParagraph);
}

std::string readAll(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, file))
      text.append(buffer, count);
    std::fclose(file);
  }
  return text;
}

// The rating agrees with a run over a file of the same bytes: the same decode, and the file's
// cp866 text is the clipboard's, read as IBM866.
// -n with the second detector: the reading a conversion with -n chooses, never one through
// ISO-8859-5, Mac Cyrillic or Latin-1 (the pages -n leaves out).
TEST(TextClipboardRun, TheSecondDetectorTriesThreePagesWhenAsked) {
  TextClipboardSettings settings;
  const std::string iso = inPage(StandardPage::iso88595, kParagraph);
  const std::string shown = throughLatin1(inPage(StandardPage::windows1251, kParagraph));
  EXPECT_EQ(repairClipboardText(iso, settings).reportLine, "input iso-8859-5, output utf-8\n");
  EXPECT_EQ(repairClipboardText(shown, settings).reportLine,
            "input windows-1251 read as latin-1, output utf-8\n");
  settings.triedCount = 3;
  for (const std::string* text : {&iso, &shown}) {
    const ClipboardRepair narrow = repairClipboardText(*text, settings);
    for (const char* page : {"iso", "mac", "latin-1", "1252"}) {
      EXPECT_EQ(narrow.reportLine.find(page), std::string::npos) << narrow.reportLine;
    }
  }
  // The pages it keeps still read right.
  EXPECT_EQ(repairClipboardText(inPage(StandardPage::koi8r, kParagraph), settings).text,
            kParagraph);
}

TEST(TextClipboardRun, TheRatingAgreesWithTheFileChannel) {
  // Relative to the test's directory: where '/' starts an option, a path may not.
  std::string dir = "glifon-text-clipboard-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string in = dir + "/in.txt";
  const std::string out = dir + "/out.txt";
  const std::vector<std::string> texts = {
      inPage(StandardPage::windows1251, kParagraph),
      inPage(StandardPage::koi8r, kParagraph),
      inPage(StandardPage::iso88595, kParagraph),
      inPage(StandardPage::ibm866, kParagraph),
      inPage(StandardPage::macCyrillic, kParagraph),
      // Too short for the rating to be right, which it need not be here.
      inPage(StandardPage::windows1251, kHello),
      inPage(StandardPage::koi8r, "Ёж и ёлка\n"),
  };
  for (const int tried : {5, 3}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::to_string(tried) + " pages: " + text);
      std::FILE* file = std::fopen(in.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
      std::vector<std::string> args = {in, out};
      if (tried == 3) args.insert(args.begin(), "-n");
      const WholeRun run = runWhole(args);
      ASSERT_EQ(run.status, 0);
      std::string expected;
      for (const char c : readAll(out)) {
        const unsigned char b = static_cast<unsigned char>(c);
        appendUtf8(expected, b < 0x80 ? b : unicodeOf(StandardPage::ibm866, b));
      }
      TextClipboardSettings settings;
      settings.byModel = false;
      settings.triedCount = tried;
      const ClipboardRepair repair = repairClipboardText(text, settings);
      EXPECT_EQ(repair.text, expected);
      const std::string fileReport = run.standardError;
      ASSERT_GT(fileReport.size(), std::strlen("output cp866\n"));
      EXPECT_EQ(repair.reportLine,
                fileReport.substr(0, fileReport.size() - std::strlen("cp866\n")) + "utf-8\n");
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir.c_str());
}

TEST(TextClipboardRun, QuotedPrintableIsDecodedFirst) {
  TextClipboardSettings settings;
  settings.qpDecode = true;
  const std::vector<RepairCase> cases = {
      {"utf-8 escapes", "=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82!", "Привет!",
       "input utf-8, output utf-8\n"},
      {"cp1251 escapes and a soft break", "=CF=F0=E8=E2=E5=F2,=\r\n =EC=E8=F0\r\n",
       "Привет, мир\r\n", "input windows-1251, output utf-8\n"},
      {"a lone special character", "a = b\r\n", "a = b\r\n", "input ascii, output utf-8\n"},
  };
  expectRepairs(cases, settings);
  settings.qpChar = '%';
  expectRepairs({{"another special character", "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82", "Привет",
                  "input utf-8, output utf-8\n"}},
                settings);
}

TEST(TextClipboardRun, ATransfileTranslatesTheBytes) {
  TranslationMap map;
  for (int b = 0; b < 256; ++b) map[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
  map['a'] = 'x';
  map[0xD0] = 0xD1;
  TextClipboardSettings settings;
  settings.translation = map;
  expectRepairs({{"bytes", "abc\r\n\xD0\x9F", "xbc\r\n\xD1\x9F", ""}}, settings);
  settings.qpDecode = true;
  expectRepairs({{"after quoted-printable", "=61b=D0", "xb\xD1", ""}}, settings);
}

// A clipboard in memory that logs what it is asked to do.
class FakeClipboard final : public TextClipboard {
 public:
  explicit FakeClipboard(std::string text) : text_(std::move(text)) {}
  std::string read() override {
    log.push_back("read");
    if (readFailure) fail(*readFailure);
    return text_;
  }
  void write(std::string_view text) override {
    log.push_back("write " + std::string(text));
    if (writeFailure) fail(*writeFailure);
    text_ = std::string(text);
  }
  const std::string& text() const { return text_; }

  std::vector<std::string> log;
  std::optional<std::string> readFailure;
  std::optional<std::string> writeFailure;

 private:
  std::string text_;
};

TEST(TextClipboardRun, OnlyAChangedTextIsHandedBack) {
  const struct {
    std::string before;
    std::vector<std::string> log;
    std::string report;
  } cases[] = {
      {"РџСЂРёРІРµС‚",
       {"read", "write Привет"},
       "input utf-8 read as windows-1251, output utf-8\n"},
      {"Привет", {"read"}, "input utf-8, output utf-8\n"},
      {"", {"read"}, "input ascii, output utf-8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    FakeClipboard clipboard(c.before);
    CollectedMessages messages;
    runTextClipboard(TextClipboardSettings{}, clipboard, messages);
    EXPECT_EQ(clipboard.log, c.log);
    EXPECT_EQ(messages.text(), c.report);
  }
}

TEST(TextClipboardRun, FailuresComeThroughAndTheClipboardKeepsItsText) {
  FakeClipboard unread("РџСЂРёРІРµС‚");
  unread.readFailure = "xclip: Error: Can't open display: :99\n";
  CollectedMessages messages;
  try {
    runTextClipboard(TextClipboardSettings{}, unread, messages);
    ADD_FAILURE() << "the run went on";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.status, 1);
    EXPECT_EQ(failure.message, "xclip: Error: Can't open display: :99\n");
  }
  EXPECT_EQ(unread.log, std::vector<std::string>{"read"});
  EXPECT_EQ(messages.text(), "");

  FakeClipboard unwritten("РџСЂРёРІРµС‚");
  unwritten.writeFailure = "wl-copy failed with status 1\n";
  try {
    runTextClipboard(TextClipboardSettings{}, unwritten, messages);
    ADD_FAILURE() << "the run went on";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message, "wl-copy failed with status 1\n");
  }
  EXPECT_EQ(unwritten.text(), "РџСЂРёРІРµС‚");
  EXPECT_EQ(messages.text(), "input utf-8 read as windows-1251, output utf-8\n");
}

TEST(TextClipboardRun, APageNamedWithTheTextClipboardIsAnError) {
  if (!openTextClipboard()) GTEST_SKIP() << "this build's clipboard is no text clipboard";
  // Found before any tool is looked for or started.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-c", "-k"},
                                             {"-kc"},
                                             {"-cD"},
                                             {"-W", "-c"},
                                             {"-c", "--detect=model", "-m"},
                                             {"-cnq", "-I"},
                                             {"-c", "--to=utf-8"},
                                             {"--from=koi8-r", "-c"},
                                             {"-c", "--from=utf-8"}}) {
    std::string label;
    for (const std::string& a : args) label += "[" + a + "] ";
    SCOPED_TRACE(label);
    const WholeRun run = runWhole(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.standardError, kNoPageForTextClipboard);
    EXPECT_EQ(run.standardOutput, "");
  }
}

}  // namespace
}  // namespace glifon
