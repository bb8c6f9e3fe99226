#include "transform/utf8_to_page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"
#include "io/byte_count.h"

namespace glifon {

namespace {

constexpr char32_t kByteOrderMark = 0xFEFF;

// Writes the longest start of the data that is ASCII and two-byte characters that pair writes
// (pair(lead, next, to) returns false for one it leaves to the decoder), tells the counter,
// and returns its length.
// The vector run (run(p, size, &o, lineFeeds) returns its length and counts its LFs into
// *lineFeeds unless that is null) goes first, and again after each stretch the plain loop
// takes over from it.
template <class Pair, class Run>
std::size_t fastRun(const unsigned char* data, std::size_t size, unsigned char*& to,
                    ReplacementCounter& counter, const Pair& pair, const Run& run) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  constexpr std::ptrdiff_t kPlainStretch = 64;
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  unsigned char* o = to;
  const unsigned char* plainUntil = p;
  // The LFs are counted for the counter while it tracks: the vector run's its own, the plain
  // loop's from plainFrom on, where the last vector run ended.
  const bool tracking = counter.tracking();
  std::uint64_t lineFeeds = 0;
  const unsigned char* plainFrom = p;
  while (p != end) {
    if (p >= plainUntil) {
      const unsigned char* const runStart = p;
      std::uint64_t runLineFeeds = 0;
      p += run(p, static_cast<std::size_t>(end - p), &o, tracking ? &runLineFeeds : nullptr);
      if (tracking && p != runStart) {
        lineFeeds += runLineFeeds +
                     countByte(plainFrom, static_cast<std::size_t>(runStart - plainFrom), kLf);
        plainFrom = p;
      }
      if (p == end) break;
      plainUntil = p + kPlainStretch;
    }
    if (*p < 0x80) {
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & kHighBits) != 0) break;
        std::memcpy(o, p, 8);
        p += 8;
        o += 8;
      }
      while (p != end && *p < 0x80) *o++ = *p++;
      continue;
    }
    if (end - p < 2) break;
    const unsigned char lead = p[0], next = p[1];
    if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80 || !pair(lead, next, o)) break;
    p += 2;
  }
  to = o;
  if (tracking && p != data) {
    lineFeeds += countByte(plainFrom, static_cast<std::size_t>(p - plainFrom), kLf);
    // The lines whole, then the characters of the last one: every byte but the continuation
    // bytes starts one.
    counter.passLines(lineFeeds);
    const unsigned char* lineStart = p;
    while (lineStart != data && lineStart[-1] != kLf) --lineStart;
    for (const unsigned char* q = lineStart; q != p; ++q)
      if ((*q & 0xC0) != 0x80) counter.passCharacter();
  }
  return static_cast<std::size_t>(p - data);
}

// A block through the fast run where it can, and through the decoder a few bytes at a time
// where it cannot: the first character (a byte-order mark?), a sequence cut at the block's
// start, a character of three or four bytes, one the page lacks, an invalid sequence.
template <class Writer, class Pair, class Run>
void convertBlock(const unsigned char* data, std::size_t size, Utf8Decoder& decoder,
                  const bool& atStart, ReplacementCounter& counter, Writer& writer,
                  const Pair& pair, const Run& run) {
  std::size_t i = 0;
  while (i < size) {
    if (!atStart && !decoder.holdsCutSequence()) {
      i += fastRun(data + i, size - i, writer.to, counter, pair, run);
      if (i == size) break;
    }
    std::size_t step = std::min<std::size_t>(size - i, kMaxUtf8Length);
    // Where the fast run stopped, the character there alone (as long as its lead says), so
    // that the run is tried again right after it.
    if (!atStart && !decoder.holdsCutSequence()) {
      const unsigned char lead = data[i];
      step = std::min<std::size_t>(step, lead >= 0xF0   ? 4
                                         : lead >= 0xE0 ? 3
                                         : lead >= 0xC0 ? 2
                                                        : 1);
    }
    decoder.decode(data + i, step, writer);
    i += step;
  }
}

}  // namespace

Utf8ToPage::Utf8ToPage(const PageEncoder& page) : page_(page) {
  CyrillicBlockBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int b = page_.byteOf(static_cast<char32_t>(0x400 + i));
    bytes[i] = b > 0 ? static_cast<unsigned char>(b) : 0;
  }
  block_ = cyrillicRunTable(bytes);
}

struct Utf8ToPage::Writer {
  const PageEncoder& page;
  ReplacementCounter& counter;
  bool& atStart;
  unsigned char* to;

  void ascii(const unsigned char* run, std::size_t size) {
    atStart = false;
    std::memcpy(to, run, size);
    to += size;
    counter.passBytes(run, size);
  }
  void character(char32_t c) {
    if (atStart) {
      atStart = false;
      if (c == kByteOrderMark) return;
    }
    const int b = page.byteOf(c);
    if (b >= 0) {
      *to++ = static_cast<unsigned char>(b);
      counter.passCharacter();
    } else {
      counter.lacking();
      to += page.writeFallback(c, to);
    }
  }
  void invalid() {
    atStart = false;
    counter.invalid();
    *to++ = '?';
  }
};

unsigned char* Utf8ToPage::convert(const unsigned char* data, std::size_t size,
                                   unsigned char* out) {
  Writer writer{page_, counter_, atStart_, out};
  const PageEncoder& page = page_;
  convertBlock(
      data, size, decoder_, atStart_, counter_, writer,
      [&page](unsigned char lead, unsigned char next, unsigned char*& to) {
        const int b = page.byteOf((static_cast<char32_t>(lead & 0x1F) << 6) | (next & 0x3Fu));
        if (b < 0) return false;
        *to++ = static_cast<unsigned char>(b);
        return true;
      },
      [this](const unsigned char* from, std::size_t count, unsigned char** to,
             std::uint64_t* lineFeeds) {
        return readCyrillicRun(block_, from, count, to, lineFeeds);
      });
  return writer.to;
}

unsigned char* Utf8ToPage::finish(unsigned char* out) {
  Writer writer{page_, counter_, atStart_, out};
  decoder_.finish(writer);
  return writer.to;
}

struct Utf8ToUtf8::Writer {
  ReplacementCounter& counter;
  bool& atStart;
  unsigned char* to;

  void ascii(const unsigned char* run, std::size_t size) {
    atStart = false;
    std::memcpy(to, run, size);
    to += size;
    counter.passBytes(run, size);
  }
  void character(char32_t c) {
    if (atStart) {
      atStart = false;
      if (c == kByteOrderMark) return;
    }
    if (c < 0x800) {
      to[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      to[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      to += 2;
    } else {
      to += encodeUtf8(c, to);
    }
    counter.passCharacter();
  }
  void invalid() {
    atStart = false;
    counter.invalid();
    to += encodeUtf8(kReplacementCharacter, to);
  }
};

unsigned char* Utf8ToUtf8::convert(const unsigned char* data, std::size_t size,
                                   unsigned char* out) {
  Writer writer{counter_, atStart_, out};
  convertBlock(
      data, size, decoder_, atStart_, counter_, writer,
      [](unsigned char lead, unsigned char next, unsigned char*& to) {
        to[0] = lead;
        to[1] = next;
        to += 2;
        return true;
      },
      // A run of ASCII and of the Cyrillic block's first half is valid UTF-8 as it stands:
      // measured on the vector unit, then copied.
      [](const unsigned char* from, std::size_t count, unsigned char** to,
         std::uint64_t* lineFeeds) {
        std::uint64_t characters = 0;
        const std::size_t length = measureCyrillicRun(from, count, &characters);
        std::memcpy(*to, from, length);
        *to += length;
        if (lineFeeds != nullptr) *lineFeeds += countByte(from, length, kLf);
        return length;
      });
  return writer.to;
}

unsigned char* Utf8ToUtf8::finish(unsigned char* out) {
  Writer writer{counter_, atStart_, out};
  decoder_.finish(writer);
  return writer.to;
}

}  // namespace glifon
