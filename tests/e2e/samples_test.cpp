// The bundled samples, run as the README and the manual page show them: every sample must come
// out as the Russian text it was made from, with the report line the documents print.
//
// The expected text is the UTF-8 original beside each sample, turned into cp866 here by a
// plain reference that knows only where cp866 keeps the Russian letters, so that it shares
// nothing with the program's tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::onConsole;

std::string sample(const std::string& name) { return e2e::readFile(e2e::samplePath(name)); }

// UTF-8 Russian text to cp866: А..Я, а..п, р..я, Ё and ё; ASCII passes unchanged.
std::string cp866From(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    if ((lead & 0xE0) != 0xC0 || i + 1 >= utf8.size()) {
      ADD_FAILURE() << "not a two-byte UTF-8 letter at " << i;
      return out;
    }
    const int code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
    i += 2;
    if (code >= 0x410 && code <= 0x43F) {
      out += static_cast<char>(0x80 + (code - 0x410));
    } else if (code >= 0x440 && code <= 0x44F) {
      out += static_cast<char>(0xE0 + (code - 0x440));
    } else if (code == 0x401) {
      out += '\xF0';
    } else if (code == 0x451) {
      out += '\xF1';
    } else {
      ADD_FAILURE() << "not a Russian letter: U+" << std::hex << code;
    }
  }
  return out;
}

std::string originalOf(const std::string& name) { return cp866From(sample(name + ".utf8")); }

struct Case {
  std::vector<std::string> args;  // sample names stand for their paths
  std::string original;           // the UTF-8 text the output must be, in cp866
  std::string report;
};

std::vector<std::string> withSamplePaths(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(a[0] == '-' ? a : e2e::arg(e2e::samplePath(a)));
  return out;
}

TEST(Samples, DetectedAndConvertedToCp866) {
  const Case cases[] = {
      {{"letter.koi8"}, "letter", "input koi8->cp866, output cp866\n"},
      {{"note.cp866"}, "note", "input cp866->cp866, output cp866\n"},
      {{"note.koi8"}, "note", "input koi8->cp866, output cp866\n"},
      {{"note.cp1251"}, "note", "input cp1251->cp866, output cp866\n"},
      {{"note.iso"}, "note", "input cp866->iso8859-5, output cp866\n"},
      {{"note.mac"}, "note", "input mac->cp866, output cp866\n"},
      // Without iso8859-5 and mac the three others are still found.
      {{"-n", "note.koi8"}, "note", "input koi8->cp866, output cp866\n"},
      {{"-n", "note.cp1251"}, "note", "input cp1251->cp866, output cp866\n"},
      {{"-n", "letter.koi8"}, "letter", "input koi8->cp866, output cp866\n"},
      // Two wrong conversions undone in reverse order.
      {{"mangled.txt"}, "mangled", "input cp866->cp1251, cp866->koi8, output cp866\n"},
      {{"-n", "mangled.txt"}, "mangled", "input cp866->cp1251, cp866->koi8, output cp866\n"},
      // The quoted-printable body is decoded first and then detected as koi8.
      {{"-q", "mail.eml"}, "mail", "input koi8->cp866, output cp866\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const e2e::Result r = e2e::run(withSamplePaths(c.args));
    EXPECT_EQ(r.out, onConsole(originalOf(c.original)));
    EXPECT_EQ(r.err, onConsole(c.report));
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Samples, EveryCodePageIntoEveryOther) {
  // The five notes hold one text; whichever is read, the one asked for is written.
  const struct {
    const char* file;
    const char* page;  // as the report line names it
  } notes[] = {{"note.cp866", "cp866"},
               {"note.koi8", "koi8"},
               {"note.cp1251", "cp1251"},
               {"note.iso", "iso8859-5"},
               {"note.mac", "mac"}};
  const char inputLetters[] = "dkwim";
  const char outputLetters[] = "DKWIM";
  for (int in = 0; in < 5; ++in) {
    for (int out = 0; out < 5; ++out) {
      SCOPED_TRACE(std::string(notes[in].file) + " -> " + notes[out].file);
      const e2e::Result r = e2e::run({std::string("-") + inputLetters[in],
                                      std::string("-") + outputLetters[out],
                                      e2e::arg(e2e::samplePath(notes[in].file))});
      EXPECT_EQ(r.out, onConsole(sample(notes[out].file)));
      EXPECT_EQ(r.err, onConsole(std::string("input ") + notes[in].page + "->cp866, output " +
                                 notes[out].page + "\n"));
      EXPECT_EQ(r.status, 0);
    }
  }
}

TEST(Samples, ReadmeExamples) {
  // Convert a cp1251 file to koi8 in place.
  const std::string copy = e2e::writeFile("note.cp1251", sample("note.cp1251"));
  e2e::Result r = e2e::run({"-K", e2e::arg(copy), e2e::arg(copy)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, onConsole("input cp1251->cp866, output koi8\n"));
  EXPECT_EQ(e2e::readFile(copy), sample("note.koi8"));

  // Read the mail and keep it in cp1251.
  const std::string mail = e2e::scratchDir() + "/mail.txt";
  r = e2e::run({"-qW", e2e::arg(e2e::samplePath("mail.eml")), e2e::arg(mail)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, onConsole("input koi8->cp866, output cp1251\n"));
  // Read back as cp1251, that is the mail's text.
  r = e2e::run({"-w", e2e::arg(mail)});
  EXPECT_EQ(r.out, onConsole(originalOf("mail")));

  // Without -q the escapes stay: the mail holds only ASCII, so it is written unchanged.
  r = e2e::run({e2e::arg(e2e::samplePath("mail.eml"))});
  EXPECT_EQ(r.out, onConsole(sample("mail.eml")));
  EXPECT_EQ(r.err, onConsole("input cp866->cp866, output cp866\n"));
}

// The transfile read as its two lines say: the byte at each position of the first line
// becomes the byte at the same position of the second, the first occurrence deciding.
std::string translate(const std::string& text, const std::string& transfile) {
  const std::size_t end1 = transfile.find('\n');
  const std::string from = transfile.substr(0, end1 + 1);
  const std::string to = transfile.substr(end1 + 1, from.size());
  std::string out;
  for (char c : text) {
    const std::size_t at = from.find(c);
    out += at == std::string::npos ? c : to[at];
  }
  return out;
}

TEST(Samples, TransliterationThroughTheTransfile) {
  const std::string transfile = sample("translit.tab");
  const std::string expected = translate(sample("note.cp866"), transfile);
  EXPECT_EQ(expected.substr(0, expected.find('\n')), "Gorodskaq biblioteka");

  const e2e::Result r =
      e2e::run({"-t", e2e::arg(e2e::samplePath("translit.tab")),
                e2e::arg(e2e::samplePath("note.cp866"))});
  EXPECT_EQ(r.out, onConsole(expected));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // A koi8 text is first converted, then transliterated: two runs in a pipe.
  const e2e::Result first = e2e::run({e2e::arg(e2e::samplePath("note.koi8"))});
  EXPECT_EQ(first.err, onConsole("input koi8->cp866, output cp866\n"));
  const e2e::Result second =
      e2e::run({"-t", e2e::arg(e2e::samplePath("translit.tab"))}, first.out);
  EXPECT_EQ(second.out, onConsole(expected));
  EXPECT_EQ(second.status, 0);
}

TEST(Samples, TableDetailsUsersMeet) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string report;
  } cases[] = {
      // Windows-1251's ё and Ё read as cp866 ° and a box-drawing character; this cp1251
      // keeps Ё at B0 and ё at B1.
      {{"-w"}, "\xB8\xA8", "\xF8\xD8", "input cp1251->cp866, output cp866\n"},
      {{"-w"}, "\xB0\xB1", "\xF0\xF1", "input cp1251->cp866, output cp866\n"},
      {{"-dW"}, "\xF0\xF1", "\xB0\xB1", "input cp866->cp866, output cp1251\n"},
      // ISO-8859-5's Ё (A1) reads as a box-drawing character; this table keeps Ё at F0.
      {{"-i"}, "\xA1\xF0\xF1", "\xD1\xF0\xF1", "input iso8859-5->cp866, output cp866\n"},
      // Mac Cyrillic's а (E0) reads as р: the mac table keeps most small letters where
      // cp866 has them, and moves н о п э ю я.
      {{"-m"}, "\xE0\xA0\xED\xEE\xEF\xF0\xF1\xDF", "\xE0\xA0\xAD\xAE\xAF\xED\xEE\xEF",
       "input mac->cp866, output cp866\n"},
      // koi8's ≥ (99) has no place in cp866 and becomes the letter there instead.
      {{"-k"}, "\x99", "\xF2", "input koi8->cp866, output cp866\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.input);
    const e2e::Result r = e2e::run(c.args, c.input);
    EXPECT_EQ(r.out, onConsole(c.out));
    EXPECT_EQ(r.err, onConsole(c.report));
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
