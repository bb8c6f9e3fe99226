#ifndef GLIFON_IO_UTF8_H_
#define GLIFON_IO_UTF8_H_

// UTF-8: writing a code point, and a decoder that is fed the text block by block.
//
// The decoder follows the Unicode standard's well-formed byte sequences (Table 3-7, in its chapter
// on conformance) and its recommended practice for ill-formed input: each maximal
// subpart of an ill-formed sequence is one replacement. A maximal subpart is the longest
// start of a well-formed sequence that the input holds (a lead byte and the continuation bytes
// that may follow it so far), or a single byte that can start nothing (80..BF, C0, C1,
// F5..FF). So overlong forms (C0 AF, E0 80 AF), surrogates (ED A0 80), values beyond U+10FFFF
// (F4 90 80 80) and stray continuation bytes are all refused, each byte that could not belong
// to the sequence before it starts a new one, and a sequence cut at the end of a block is kept
// until the next block decides it. finish() at the end of the input reports a sequence still
// kept as one invalid subpart.
//
// The decoder hands what it finds to a sink with three members:
//   void ascii(const unsigned char* run, std::size_t size);  // a run of bytes below 0x80
//   void character(char32_t c);                              // one valid non-ASCII character
//   void invalid();                                          // one maximal invalid subpart
// Runs of ASCII are found eight bytes at a time and handed over whole, so plain text costs
// little more than a scan; two- and three-byte characters whose bytes are all in the block are
// read in one step.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace glifon {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::size_t kMaxUtf8Length = 4;

// Writes the UTF-8 form of c into out (room for kMaxUtf8Length bytes) and returns its length.
// A surrogate or a value beyond U+10FFFF has no UTF-8 form and is written as U+FFFD.
std::size_t encodeUtf8(char32_t c, unsigned char* out);
void appendUtf8(std::string& text, char32_t c);

// The number of bytes below 0x80 at the start of data.
std::size_t asciiPrefix(const unsigned char* data, std::size_t size);

// The whole of a short text decoded at once, each invalid subpart as U+FFFD.
std::u32string decodeUtf8(std::string_view text);

// Whether the bytes start with the UTF-8 byte-order mark EF BB BF.
inline bool startsWithUtf8Bom(std::string_view text) {
  return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

class Utf8Decoder {
 public:
  template <class Sink>
  void decode(const unsigned char* data, std::size_t size, Sink& sink);
  // The end of the input: a sequence still kept is cut short, one invalid subpart.
  template <class Sink>
  void finish(Sink& sink) {
    if (remaining_ != 0) {
      remaining_ = 0;
      sink.invalid();
    }
  }
  // Whether the last block ended inside a sequence.
  bool holdsCutSequence() const { return remaining_ != 0; }

 private:
  // Starts the sequence of lead byte b; false if b can start none.
  bool start(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) {
      value_ = b & 0x1Fu;
      remaining_ = 1;
      low_ = 0x80;
      high_ = 0xBF;
    } else if (b >= 0xE0 && b <= 0xEF) {
      value_ = b & 0x0Fu;
      remaining_ = 2;
      low_ = b == 0xE0 ? 0xA0 : 0x80;
      high_ = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      value_ = b & 0x07u;
      remaining_ = 3;
      low_ = b == 0xF0 ? 0x90 : 0x80;
      high_ = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    return true;
  }

  char32_t value_ = 0;                      // the bits of the sequence read so far
  int remaining_ = 0;                       // continuation bytes still to come; 0 between sequences
  unsigned char low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

template <class Sink>
void Utf8Decoder::decode(const unsigned char* data, std::size_t size, Sink& sink) {
  std::size_t i = 0;
  // First finish a sequence cut at the end of the last block.
  while (remaining_ != 0 && i < size) {
    const unsigned char b = data[i];
    if (b < low_ || b > high_) {
      remaining_ = 0;
      sink.invalid();
      break;  // b starts anew below
    }
    value_ = (value_ << 6) | (b & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    ++i;
    if (--remaining_ == 0) sink.character(value_);
  }
  while (i < size) {
    const unsigned char b = data[i];
    if (b < 0x80) {
      const std::size_t run = asciiPrefix(data + i, size - i);
      sink.ascii(data + i, run);
      i += run;
      continue;
    }
    // Two- and three-byte characters with all their bytes at hand, in one step.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < size) {
      const unsigned char b1 = data[i + 1];
      if (b1 >= 0x80 && b1 <= 0xBF) {
        sink.character((static_cast<char32_t>(b & 0x1F) << 6) | (b1 & 0x3Fu));
        i += 2;
        continue;
      }
    } else if (b >= 0xE0 && b <= 0xEF && i + 2 < size) {
      const unsigned char b1 = data[i + 1], b2 = data[i + 2];
      const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
      const unsigned char high = b == 0xED ? 0x9F : 0xBF;
      if (b1 >= low && b1 <= high && b2 >= 0x80 && b2 <= 0xBF) {
        sink.character((static_cast<char32_t>(b & 0x0F) << 12) |
                       (static_cast<char32_t>(b1 & 0x3F) << 6) | (b2 & 0x3Fu));
        i += 3;
        continue;
      }
    }
    // Everything else byte by byte: four-byte characters, sequences cut by the block's end,
    // and ill-formed input.
    ++i;
    if (!start(b)) {
      sink.invalid();
      continue;
    }
    while (i < size) {
      const unsigned char c = data[i];
      if (c < low_ || c > high_) {
        remaining_ = 0;
        sink.invalid();
        break;
      }
      value_ = (value_ << 6) | (c & 0x3Fu);
      low_ = 0x80;
      high_ = 0xBF;
      ++i;
      if (--remaining_ == 0) {
        sink.character(value_);
        break;
      }
    }
  }
}

}  // namespace glifon

#endif  // GLIFON_IO_UTF8_H_
