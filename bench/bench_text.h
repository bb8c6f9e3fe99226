#ifndef GLIFON_BENCH_BENCH_TEXT_H_
#define GLIFON_BENCH_BENCH_TEXT_H_

// The text the micro-benchmarks run over: the first bytes of the file named by
// GLIFON_BENCH_TEXT (bench/run-bench points it at the koi8 corpus), or else a stand-in made
// of koi8 Russian letters in their usual frequencies, blanks and line ends.

#include <cstdio>
#include <cstdlib>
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

// A stream holding the text, read from its start.
inline std::FILE* streamOf(const std::string& text) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  return file;
}

}  // namespace glifon_bench

#endif  // GLIFON_BENCH_BENCH_TEXT_H_
