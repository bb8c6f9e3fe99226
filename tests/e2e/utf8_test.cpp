// UTF-8 on the command line, end to end: each page written as UTF-8, UTF-8 written in each
// page with the nearest signs and the warning line, which inputs are taken as UTF-8, the
// byte-order mark, sequences cut at the channel's buffer boundaries and at the end, invalid
// sequences, the page names and their errors, -a and -q, and the terminal default.
//
// The expected UTF-8 of the standard pages comes from the C library's iconv, a reference
// the program does not use.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/posix/terminal_run.h"

namespace {

using e2e::Case;
using e2e::expectRun;

// One byte through iconv from a page into UTF-8; empty when iconv has no character for it.
std::string iconvByte(const char* page, unsigned char byte) {
  iconv_t cd = iconv_open("UTF-8", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return std::string();
  return std::string(out, sizeof out - outLeft);
}

// The UTF-8 of a code point, written out here by hand.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Every upper-half byte, sixteen to a line.
std::string upperHalf() {
  std::string text;
  for (int b = 0x80; b < 0x100; ++b) {
    text += static_cast<char>(b);
    if (b % 16 == 15) text += '\n';
  }
  return text;
}

// The upper half through iconv; a byte it leaves undefined reads as the C1 control of the
// same value.
std::string upperHalfAsUtf8(const char* page) {
  std::string text;
  for (int b = 0x80; b < 0x100; ++b) {
    std::string c = iconvByte(page, static_cast<unsigned char>(b));
    text += c.empty() ? utf8(static_cast<char32_t>(b)) : c;
    if (b % 16 == 15) text += '\n';
  }
  return text;
}

TEST(Utf8Output, EveryUpperHalfByteOfEachPage) {
  if (iconvByte("KOI8-R", 0xC1).empty()) GTEST_SKIP() << "no iconv for the reference";
  const struct {
    std::vector<std::string> args;
    const char* iconvPage;
    const char* report;
  } cases[] = {
      // A one-pair decode of koi8, cp1251, iso8859-5 or cp866 is read through the page's
      // standard table.
      {{"-kU"}, "KOI8-R", "input koi8->cp866, output utf-8\n"},
      {{"-wU"}, "WINDOWS-1251", "input cp1251->cp866, output utf-8\n"},
      {{"-iU"}, "ISO-8859-5", "input iso8859-5->cp866, output utf-8\n"},
      {{"-dU"}, "IBM866", "input cp866->cp866, output utf-8\n"},
      {{"-k", "--to=utf-8"}, "KOI8-R", "input koi8->cp866, output utf-8\n"},
      {{"--from=koi8", "--to=utf8"}, "KOI8-R", "input koi8->cp866, output utf-8\n"},
      // A standard page named for the input: its table.
      {{"--from=koi8-r", "-U"}, "KOI8-R", "input koi8-r, output utf-8\n"},
      {{"--from=windows-1251", "-U"}, "WINDOWS-1251", "input windows-1251, output utf-8\n"},
      {{"--from=ibm866", "-U"}, "IBM866", "input ibm866, output utf-8\n"},
      {{"--from=iso-8859-5", "-U"}, "ISO-8859-5", "input iso-8859-5, output utf-8\n"},
      {{"--from=maccyrillic", "-U"}, "MACCYRILLIC", "input maccyrillic, output utf-8\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    expectRun({args, upperHalf(), upperHalfAsUtf8(c.iconvPage), c.report, 0});
  }
}

TEST(Utf8Output, OtherDecodesAreTheirCp866ResultReadAsIbm866) {
  if (iconvByte("IBM866", 0x80).empty()) GTEST_SKIP() << "no iconv for the reference";
  // mac->cp866 (whose letters differ from Mac Cyrillic's), a pair that does not end in
  // cp866, the special table: what they write in cp866, read as IBM866.
  const struct {
    std::vector<std::string> eightBit;
    std::vector<std::string> utf8;
  } cases[] = {
      {{"-m"}, {"-mU"}},
      {{"-m", "-K"}, {"-m", "--to=utf-8"}},
  };
  for (const auto& c : cases) {
    const e2e::Result cp866 = e2e::run({c.eightBit.front()}, upperHalf());
    ASSERT_EQ(cp866.status, 0);
    std::string expected;
    for (char b : cp866.out) {
      const unsigned char u = static_cast<unsigned char>(b);
      expected += u < 0x80 ? std::string(1, b) : iconvByte("IBM866", u);
    }
    const e2e::Result r = e2e::run(c.utf8, upperHalf());
    EXPECT_EQ(r.status, 0);
    // Both came through standard output: expected has the console's line ends already.
    EXPECT_TRUE(r.out == expected) << c.utf8.front();
    EXPECT_EQ(r.err, e2e::onConsole("input mac->cp866, output utf-8\n"));
  }
}

TEST(Utf8Output, Windows1251SignsAsIconvHasThem) {
  // "Ёлка «ёж» — №5 € …" in Windows-1251: the own cp1251 table would give ° █ √ ╟ for them.
  const std::string text =
      "\xA8\xEB\xEA\xE0 \xAB\xB8\xE6\xBB \x97 \xB9"
      "5 \x88 \x85\n";
  const std::string expected =
      "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xC2\xAB\xD1\x91\xD0\xB6\xC2\xBB \xE2\x80\x94 "
      "\xE2\x84\x96"
      "5 \xE2\x82\xAC \xE2\x80\xA6\n";
  expectRun({{"-wU"}, text, expected, "input cp1251->cp866, output utf-8\n", 0});
  expectRun(
      {{"--from=win1251", "--to=UTF-8"}, text, expected, "input windows-1251, output utf-8\n", 0});
}

// "«Ёж» — «ёж», № 5 € … ї ‰\n" in UTF-8.
const std::string kSigns =
    "\xC2\xAB\xD0\x81\xD0\xB6\xC2\xBB \xE2\x80\x94 \xC2\xAB\xD1\x91\xD0\xB6\xC2\xBB, "
    "\xE2\x84\x96 5 \xE2\x82\xAC \xE2\x80\xA6 \xD1\x97 \xE2\x80\xB0\n";

TEST(Utf8Input, WrittenInEachPageWithTheNearestSigns) {
  const struct {
    const char* page;
    std::string out;
    const char* warning;
  } cases[] = {
      // The own pages hold IBM866's characters where their tables put them: Ё ё № ї.
      {"cp866", "\"\xF0\xA6\" - \"\xF1\xA6\", \xFC 5 EUR ... \xF5 ?\n",
       "8 characters not in cp866 replaced; the first at line 1, column 1\n"},
      {"koi8", "\"\xB3\xD6\" - \"\xA3\xD6\", \xBF 5 EUR ... \x9B ?\n",
       "8 characters not in koi8 replaced; the first at line 1, column 1\n"},
      {"cp1251", "\"\xB0\xE6\" - \"\xB1\xE6\", \xBC 5 EUR ... \xB5 ?\n",
       "8 characters not in cp1251 replaced; the first at line 1, column 1\n"},
      {"iso8859-5", "\"\xF0\xD6\" - \"\xF1\xD6\", \xFC 5 EUR ... \xF5 ?\n",
       "8 characters not in iso8859-5 replaced; the first at line 1, column 1\n"},
      // The own mac keeps а..м where cp866 has them.
      {"mac", "\"\xDD\xA6\" - \"\xDE\xA6\", \xFC 5 EUR ... \xF5 ?\n",
       "8 characters not in mac replaced; the first at line 1, column 1\n"},
      // The standard pages: their own bytes; KOI8-R has no №, ї or €.
      {"koi8-r", "\"\xB3\xD6\" - \"\xA3\xD6\", N 5 EUR ... i ?\n",
       "10 characters not in koi8-r replaced; the first at line 1, column 1\n"},
      {"windows-1251", "\xAB\xA8\xE6\xBB \x97 \xAB\xB8\xE6\xBB, \xB9 5 \x88 \x85 \xBF \x89\n", ""},
      {"ibm866", "\"\xF0\xA6\" - \"\xF1\xA6\", \xFC 5 EUR ... \xF5 ?\n",
       "8 characters not in ibm866 replaced; the first at line 1, column 1\n"},
      {"iso-8859-5", "\"\xA1\xD6\" - \"\xF1\xD6\", \xF0 5 EUR ... \xF7 ?\n",
       "8 characters not in iso-8859-5 replaced; the first at line 1, column 1\n"},
      // Mac Cyrillic as iconv has it: no euro sign, no per mille.
      {"maccyrillic", "\xC7\xDD\xE6\xC8 \xD1 \xC7\xDE\xE6\xC8, \xDC 5 EUR \xC9 \xBB ?\n",
       "2 characters not in maccyrillic replaced; the first at line 1, column 18\n"},
  };
  for (const auto& c : cases) {
    const std::string report = std::string("input utf-8, output ") + c.page + "\n";
    // Named, and taken by the census.
    expectRun(
        {{"--from=utf-8", std::string("--to=") + c.page}, kSigns, c.out, report + c.warning, 0});
    expectRun({{std::string("--to=") + c.page}, kSigns, c.out, report + c.warning, 0});
  }
}

TEST(Utf8Input, TheWarningCountsCharactersOfLinesAndColumns) {
  const std::string text = "abc\n\xD0\xB4\xD0\xB0 \xE2\x80\x94 x \xC2\xAB\n";
  expectRun({{},
             text,
             "abc\n\xA4\xA0 - x \"\n",
             "input utf-8, output cp866\n"
             "2 characters not in cp866 replaced; the first at line 2, column 4\n",
             0});
  expectRun({{"-D"},
             "\xD0\xB4\xE2\x80\xA6\n",
             "\xA4...\n",
             "input utf-8, output cp866\n"
             "1 character not in cp866 replaced, at line 1, column 2\n",
             0});
}

TEST(Utf8Input, TakenOrNot) {
  const struct {
    const char* label;
    std::string text;
    bool taken;
  } cases[] = {
      {"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n", true},
      {"one sign", "\xE2\x80\x94\n", true},
      {"four accented Latin letters", "caf\xC3\xA9 na\xC3\xAFve \xC3\xA9t\xC3\xA9\n", true},
      {"byte-order mark and ASCII", "\xEF\xBB\xBFplain\n", true},
      // cp866 "рак" is valid UTF-8 for U+082A, far from Cyrillic.
      {"cp866 word", "\xE0\xA0\xAA\n", false},
      {"cp866 words", "\xE0\xA0\xAA \xE0\xA0\xAA \xE0\xA0\xAA\n", false},
      {"three accented Latin letters", "caf\xC3\xA9 \xC3\xA9t\xC3\xA9\n", false},
      {"koi8 line", "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2\n", false},
      {"cp1251 line", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\n", false},
      {"ASCII", "plain\n", false},
      {"invalid after valid", "\xD0\x9F\xD1\x80\xFF\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const e2e::Result r = e2e::run({"-U"}, c.text);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind(e2e::onConsole("input utf-8,"), 0) == 0, c.taken) << r.err;
  }
}

TEST(Utf8Input, TheSamplesAndTheirEightBitForms) {
  const std::string utf8Note = e2e::readFile(e2e::samplePath("note.utf8"));
  const std::string cp866Note = e2e::readFile(e2e::samplePath("note.cp866"));
  expectRun(
      {{e2e::arg(e2e::samplePath("note.utf8"))}, "", cp866Note, "input utf-8, output cp866\n", 0});
  expectRun({{"-U", e2e::arg(e2e::samplePath("note.utf8"))},
             "",
             utf8Note,
             "input utf-8, output utf-8\n",
             0});
  // Every 8-bit form of the note is detected as before and written as the UTF-8 note.
  for (const char* name : {"note.koi8", "note.cp1251", "note.cp866", "note.iso"}) {
    SCOPED_TRACE(name);
    const e2e::Result r = e2e::run({"-U", e2e::arg(e2e::samplePath(name))});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == e2e::onConsole(utf8Note));
    EXPECT_EQ(r.err.find("utf-8,"), std::string::npos) << r.err;
  }
}

TEST(Utf8Input, TheByteOrderMarkIsDropped) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string ya = "\xD0\xAF\n";
  expectRun({{}, bom + ya, "\x9F\n", "input utf-8, output cp866\n", 0});
  expectRun({{"-U"}, bom + ya, ya, "input utf-8, output utf-8\n", 0});
  expectRun({{"--from=utf-8", "-U"}, bom + ya, ya, "input utf-8, output utf-8\n", 0});
  // Later in the text it is a character cp866 lacks, written as nothing.
  expectRun({{"--from=utf-8"},
             ya + bom + ya,
             "\x9F\n\x9F\n",
             "input utf-8, output cp866\n"
             "1 character not in cp866 replaced, at line 2, column 1\n",
             0});
  // A transfile translates every byte as it is.
  const std::string table = e2e::writeFile("table.tab", "a\nb\n");
  expectRun({{"-U", "-t", e2e::arg(table)}, bom + "a" + ya, bom + "b" + ya, "", 0});
}

TEST(Utf8Input, InvalidSequences) {
  // A stray continuation byte, an overlong form (two subparts), a surrogate (three), a value
  // beyond U+10FFFF (four), a sequence cut short by the line end.
  const std::string text =
      "a\x80"
      "b\xC0\xAF"
      "c\xED\xA0\x80"
      "d\xF4\x90\x80\x80"
      "e\xE2\x80\n";
  const std::string fffd = "\xEF\xBF\xBD";
  std::string utf8Out = "a" + fffd + "b";
  for (int k = 0; k < 2; ++k) utf8Out += fffd;
  utf8Out += "c";
  for (int k = 0; k < 3; ++k) utf8Out += fffd;
  utf8Out += "d";
  for (int k = 0; k < 4; ++k) utf8Out += fffd;
  utf8Out += "e" + fffd + "\n";
  expectRun({{"--from=utf-8", "-U"},
             text,
             utf8Out,
             "input utf-8, output utf-8\n"
             "11 invalid UTF-8 sequences replaced; the first at line 1, column 2\n",
             0});
  expectRun({{"--from=utf-8"},
             text,
             "a?b??c???d????e?\n",
             "input utf-8, output cp866\n"
             "11 invalid UTF-8 sequences replaced; the first at line 1, column 2\n",
             0});
  expectRun({{"--from=utf-8"},
             "\xE2\x80\x94\xFF",
             "-?",
             "input utf-8, output cp866\n"
             "1 character not in cp866 and 1 invalid UTF-8 sequence replaced; the first at "
             "line 1, column 1\n",
             0});
  // Cut at the very end of the input: named or found, the text is UTF-8 (a piece of a UTF-8
  // file), and only its last character is lost.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--from=utf-8", "-U"}, {"-U"}}) {
    expectRun({args,
               "\xD0\xAF\xD0",
               "\xD0\xAF" + fffd,
               "input utf-8, output utf-8\n"
               "1 invalid UTF-8 sequence replaced, at line 1, column 2\n",
               0});
  }
  expectRun({{},
             "\xD0\x9F\xD1\x80\xD0\xB8\xE2\x80",
             "\x8F\xE0\xA8?",
             "input utf-8, output cp866\n"
             "1 invalid UTF-8 sequence replaced, at line 1, column 4\n",
             0});
}

TEST(Utf8Input, SequencesCutAtEveryBufferBoundary) {
  // The channel reads 64 KiB at a time; a character of two, three and four bytes is placed
  // so that every cut of it falls on a block's end, and the text is given as a file, through
  // a pipe and read twice (over 1 MiB). Written in UTF-8 it must come out unchanged, in cp866
  // as the letter or '?'.
  const std::size_t block = 64 * 1024;
  const struct {
    std::string character;
    std::string cp866;
  } characters[] = {{"\xD0\xAF", "\x9F"}, {"\xE2\x80\x94", "-"}, {"\xF0\x9F\x98\x80", "?"}};
  for (const auto& ch : characters) {
    for (std::size_t cut = 1; cut < ch.character.size(); ++cut) {
      for (const std::size_t blocks : {std::size_t{1}, std::size_t{17}}) {
        SCOPED_TRACE(std::to_string(ch.character.size()) + " bytes, cut after " +
                     std::to_string(cut) + ", blocks " + std::to_string(blocks));
        std::string text(block * blocks - cut, 'x');
        text.replace(0, 2, "\xD0\xAF");  // the text starts Cyrillic: taken as UTF-8
        text += ch.character + "\n";
        std::string cp866(block * blocks - cut - 1, 'x');
        cp866[0] = '\x9F';
        cp866 += ch.cp866 + "\n";
        const std::string file = e2e::writeFile("cut.txt", text);
        // The census takes the text as UTF-8, but for the one character outside its blocks.
        const bool census = ch.character.size() < 4;
        e2e::Result r = e2e::run({census ? "-U" : "--from=utf8", "-U", e2e::arg(file)});
        EXPECT_TRUE(r.out == e2e::onConsole(text));
        EXPECT_EQ(r.status, 0);
        e2e::Invocation piped;
        piped.args = {"--from=utf-8"};
        piped.input = text;
        piped.inputThroughPipe = true;
        r = e2e::run(piped);
        EXPECT_TRUE(r.out == e2e::onConsole(cp866));
        EXPECT_EQ(r.status, 0);
      }
    }
  }
}

TEST(Utf8Output, AllDecodesFrameEachInTheOutputPage) {
  // The koi8 note with -n: kd and kwwd share the top rating; kd is read through KOI8-R,
  // kwwd's cp866 result as IBM866; both give the same letters here.
  const std::string koi8 = e2e::readFile(e2e::samplePath("note.koi8"));
  const std::string utf8Text = e2e::readFile(e2e::samplePath("note.utf8"));
  const std::string separator = "------------------------\n";
  expectRun({{"-naU"},
             koi8,
             separator + "input koi8->cp866, output utf-8\n" + separator + utf8Text + separator +
                 "input koi8->cp1251, cp1251->cp866, output utf-8\n" + separator + utf8Text,
             "",
             0});
  // UTF-8 input with -a: one framed block, the warning's line counted in the text alone.
  expectRun({{"-a"},
             "\xD0\xAF \xE2\x80\xA6\n",
             separator + "input utf-8, output cp866\n" + separator + "\x9F ...\n",
             "1 character not in cp866 replaced, at line 1, column 3\n",
             0});
}

TEST(Utf8Input, QuotedPrintableIsDecodedFirst) {
  expectRun({{"-q"},
             "=D0=9F=D1=80=D0=B8=\n=D0=B2\n",
             "\x8F\xE0\xA8\xA2\n",
             "input utf-8, output cp866\n",
             0});
  expectRun({{"-qU"}, "U3DU3D\n", "==\n", "input cp866->cp866, output cp866\n", 0});
}

TEST(Utf8Input, LineEndsFollowTheSameRule) {
  expectRun({{"-U"},
             "\xD0\xAF\r\n\xD0\xAF\r\xD0\xAF\r",
             "\xD0\xAF\n\xD0\xAF\n\xD0\xAF\n",
             "input utf-8, output utf-8\n",
             0});
}

TEST(PageNames, ErrorsWriteNothing) {
  const std::string known =
      "Known code pages: koi8, cp1251, cp866, iso8859-5, mac, koi8-r (koi8r), windows-1251 "
      "(win1251), ibm866 (866), iso-8859-5 (iso_8859-5, iso88595), maccyrillic "
      "(x-mac-cyrillic), utf-8 (utf8)\n";
  const std::string in = e2e::writeFile("in.txt", "text\n");
  const std::string out = e2e::scratchDir() + "/out.txt";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--to=utf16", e2e::arg(in), e2e::arg(out)}, "Unknown code page \"utf16\"\n" + known},
      {{"--from=cp-1251", e2e::arg(in), e2e::arg(out)}, "Unknown code page \"cp-1251\"\n" + known},
      {{"--to", "utf-8", e2e::arg(in), e2e::arg(out)},
       "Option --to needs a code page: --to=NAME\n" + known},
      {{"--from", e2e::arg(in), e2e::arg(out)},
       "Option --from needs a code page: --from=NAME\n" + known},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const e2e::Result r = e2e::run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, e2e::onConsole(c.err));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::fopen(out.c_str(), "rb"), nullptr) << "an output file was made";
  }
  // Every name of the table, in any case, as an output page.
  const struct {
    const char* name;
    const char* report;
  } names[] = {
      {"koi8", "koi8"},
      {"CP1251", "cp1251"},
      {"cp866", "cp866"},
      {"ISO8859-5", "iso8859-5"},
      {"Mac", "mac"},
      {"koi8-r", "koi8-r"},
      {"KOI8R", "koi8-r"},
      {"windows-1251", "windows-1251"},
      {"Win1251", "windows-1251"},
      {"ibm866", "ibm866"},
      {"866", "ibm866"},
      {"iso-8859-5", "iso-8859-5"},
      {"ISO_8859-5", "iso-8859-5"},
      {"iso88595", "iso-8859-5"},
      {"maccyrillic", "maccyrillic"},
      {"x-mac-cyrillic", "maccyrillic"},
      {"utf-8", "utf-8"},
      {"UTF8", "utf-8"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    for (const char* option : {"--to=", "--from="}) {
      const e2e::Result r = e2e::run({std::string(option) + n.name}, "text\n");
      EXPECT_EQ(r.out, e2e::onConsole("text\n"));
      EXPECT_EQ(r.status, 0);
      const std::string page = n.report;
      const bool own = page == "koi8" || page == "cp1251" || page == "cp866" ||
                       page == "iso8859-5" || page == "mac";
      const std::string expected = option[2] == 't' ? "input cp866->cp866, output " + page + "\n"
                                   : own            ? "input " + page + "->cp866, output cp866\n"
                                                    : "input " + page + ", output cp866\n";
      EXPECT_EQ(r.err, e2e::onConsole(expected));
    }
  }
}

TEST(OnATerminal, AUtf8LocaleGetsUtf8) {
  if (e2e::targetPlatform() == "nt") GTEST_SKIP() << "a terminal of this host";
  const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4\n";
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2\n";
  const std::string utf8Text = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n";
  const bool posix = e2e::targetPlatform() == "posix";
  const std::string table = e2e::writeFile("table.tab", "a\nb\n");
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
    std::string err;
  } cases[] = {
      // Only the POSIX build: the others keep cp866 on their consoles.
      {{"-k"},
       {{"LANG", "C.UTF-8"}},
       posix ? utf8Text : cp866,
       posix ? "input koi8->cp866, output utf-8\n" : "input koi8->cp866, output cp866\n"},
      {{"-k"},
       {{"LC_ALL", "C.utf8"}, {"LANG", "C"}},
       posix ? utf8Text : cp866,
       posix ? "input koi8->cp866, output utf-8\n" : "input koi8->cp866, output cp866\n"},
      // LC_ALL before LANG.
      {{"-k"}, {{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, cp866, "input koi8->cp866, output cp866\n"},
      // A named output page, a transfile: as into a file.
      {{"-kD"}, {{"LANG", "C.UTF-8"}}, cp866, "input koi8->cp866, output cp866\n"},
      {{"-k", "--to=cp866"}, {{"LANG", "C.UTF-8"}}, cp866, "input koi8->cp866, output cp866\n"},
      {{"-t", e2e::arg(table)}, {{"LANG", "C.UTF-8"}}, koi8, ""},
      // -U works everywhere.
      {{"-kU"}, {{"LANG", "C"}}, utf8Text, "input koi8->cp866, output utf-8\n"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "] ";
    for (const auto& [name, value] : c.env) label += name + "=" + value + " ";
    SCOPED_TRACE(label);
    e2e::terminal::Invocation invocation;
    invocation.argv = {e2e::programPath()};
    invocation.argv.insert(invocation.argv.end(), c.args.begin(), c.args.end());
    invocation.env = c.env;
    invocation.input = koi8;
    invocation.workDir = e2e::scratchDir();
    const e2e::terminal::Result r = e2e::terminal::run(invocation);
    EXPECT_TRUE(r.out == e2e::onConsole(c.out));
    EXPECT_EQ(r.err, e2e::onConsole(c.err));
    EXPECT_EQ(r.status, 0);
  }
  // Into a pipe or a file it stays cp866, whatever the locale.
  e2e::Invocation piped;
  piped.args = {"-k"};
  piped.input = koi8;
  piped.env["LANG"] = "C.UTF-8";
  const e2e::Result r = e2e::run(piped);
  EXPECT_TRUE(r.out == e2e::onConsole(cp866));
}

}  // namespace
