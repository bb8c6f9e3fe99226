#ifndef GLIFON_BENCH_BENCH_TEXT_H_
#define GLIFON_BENCH_BENCH_TEXT_H_

// The text the micro-benchmarks run over: the first bytes of the file named by
// GLIFON_BENCH_TEXT (bench/run-bench points it at the koi8 corpus), or else a stand-in made
// of koi8 Russian letters in their usual frequencies, blanks and line ends.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace glifon_bench {

constexpr std::size_t kTextSize = 8 * 1024 * 1024;

inline std::string benchText() {
  std::string text;
  if (const char* path = std::getenv("GLIFON_BENCH_TEXT")) {
    if (std::FILE* file = std::fopen(path, "rb")) {
      text.resize(kTextSize);
      text.resize(std::fread(&text[0], 1, text.size(), file));
      std::fclose(file);
    }
  }
  if (!text.empty()) return text;
  // о е а и н т с р в л к м д п у, then the rest of the koi8 lower-case letters.
  static const char kLetters[] =
      "\xCF\xC5\xC1\xC9\xCE\xD4\xD3\xD2\xD7\xCC\xCB\xCD\xC4\xD0\xD5"
      "\xD1\xDD\xD9\xDA\xC2\xC7\xDE\xCA\xC8\xD6\xDC\xDF\xC3\xDB\xC6\xD8\xC0";
  std::mt19937 random(1);
  std::geometric_distribution<int> rank(0.12);
  while (text.size() < kTextSize) {
    const int word = 2 + static_cast<int>(random() % 8);
    for (int i = 0; i < word; ++i) text += kLetters[std::min(rank(random), 31)];
    text += random() % 10 == 0 ? '\n' : ' ';
  }
  return text;
}

// The same text with CR LF line ends.
inline std::string withCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The text as Python's quopri.encodestring writes it (binascii.b2a_qp with its defaults):
// every byte above 0x7E, "=" and the control bytes other than tab and the line ends become a
// three-byte escape ("=C1"), as does a blank or tab at the end of a line or of the text and a
// "." alone at the start of a line; lines are kept to 76 bytes with soft breaks ("=" and a
// line end); CR LF line ends are written as the text's first line ends.
// bench/run-bench checks this against Python's own output on the corpus.
inline std::string quotedPrintable(const std::string& text) {
  constexpr std::size_t kMaxLine = 76;
  static const char kHex[] = "0123456789ABCDEF";
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const void* firstLf = std::memchr(in, '\n', size);
  const bool crLf = firstLf && firstLf != in && static_cast<const unsigned char*>(firstLf)[-1] == '\r';
  const char* lineEnd = crLf ? "\r\n" : "\n";
  std::string out;
  out.reserve(size * 3);
  std::size_t line = 0;
  auto softBreak = [&] {
    out += '=';
    out += lineEnd;
    line = 0;
  };
  auto escape = [&](unsigned char c) {
    out += '=';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = in[i];
    const bool last = i + 1 == size;
    const unsigned char next = last ? 0 : in[i + 1];
    const bool quote = c > 126 || c == '=' ||
                       (c == '.' && line == 0 && (last || next == '\n' || next == '\r' || next == 0)) ||
                       ((c == '\t' || c == ' ') && last) ||
                       (c < 33 && c != '\r' && c != '\n' && c != '\t' && c != ' ');
    if (quote) {
      if (line + 3 >= kMaxLine) softBreak();
      escape(c);
      line += 3;
      ++i;
    } else if (c == '\n' || (c == '\r' && next == '\n')) {
      // A blank or tab before the line end is escaped, even past the line's length.
      if (!out.empty() && (out.back() == ' ' || out.back() == '\t')) {
        const unsigned char blank = static_cast<unsigned char>(out.back());
        out.pop_back();
        escape(blank);
      }
      out += lineEnd;
      line = 0;
      i += c == '\r' ? 2 : 1;
    } else {
      if (!last && next != '\n' && line + 1 >= kMaxLine) softBreak();
      out += static_cast<char>(c);
      ++line;
      ++i;
    }
  }
  return out;
}

// A stream holding the text, read from its start.
inline std::FILE* streamOf(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  return file;
}

}  // namespace glifon_bench

#endif  // GLIFON_BENCH_BENCH_TEXT_H_
