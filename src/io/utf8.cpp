/*
 * Converts single code points to UTF-8 and whole short texts back. Decoding runs one Utf8Decoder
 * over the text, with a sink that gathers its output in a string. That decoder in turn calls
 * asciiPrefix at each byte below 0x80 it meets between sequences.
 */
#include "io/utf8.h"

namespace glifon {

std::size_t encodeUtf8(char32_t c, unsigned char* out) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
  if (c < 0x80) {
    out[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    // U+20AC, for example, splits into 2, 02 and 2C and gives E2 82 AC.
    out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

void appendUtf8(std::string& text, char32_t c) {
  unsigned char bytes[kMaxUtf8Length];
  // encodeUtf8 runs as an argument, so bytes is filled before append reads it.
  text.append(reinterpret_cast<const char*>(bytes), encodeUtf8(c, bytes));
}

std::size_t asciiPrefix(const unsigned char* data, std::size_t size) {
  std::size_t i = 0;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    // Copied because data + i may not be aligned for a 64-bit read.
    std::memcpy(&word, data + i, sizeof word);
    // The byte loop below finds where in this word the run ends.
    if ((word & kHighBits) != 0) break;
  }
  while (i < size && data[i] < 0x80) ++i;
  return i;
}

namespace {

struct CollectingSink {
  std::u32string text;
  void ascii(const unsigned char* run, std::size_t size) { text.append(run, run + size); }
  void character(char32_t c) { text.push_back(c); }
  void invalid() { text.push_back(kReplacementCharacter); }
};

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  CollectingSink sink;
  Utf8Decoder decoder;
  decoder.decode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), sink);
  // Without this, a text ending in E2 82 would lose its final U+FFFD.
  decoder.finish(sink);
  return sink.text;
}

}  // namespace glifon
