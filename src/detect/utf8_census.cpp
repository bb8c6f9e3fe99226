#include "detect/utf8_census.h"

#include <algorithm>

#include "io/utf8_cyrillic_run.h"

namespace glifon {
namespace {

bool isSign(char32_t c) {
  return (c >= 0x00A0 && c <= 0x00BF) || c == 0x00D7 || c == 0x00F7 ||
         (c >= 0x2000 && c <= 0x206F) || (c >= 0x20A0 && c <= 0x20CF) ||
         (c >= 0x2100 && c <= 0x214F);
}

// After an invalid sequence the rest of a block is not worth decoding; the census hands the
// decoder a piece at a time (the character that stopped a run, or, after a sequence cut by
// the block before, pieces of this size) and looks at the answer between them, and tries the
// runs again after each.
constexpr std::size_t kPieceSize = 64;

// The run of ASCII and of U+0400..U+047F from run on, to the size bytes at data: returns its
// end and adds its two-byte characters to *letters. A lead whose continuation the end cuts
// off is not in it.
std::size_t plainRun(const unsigned char* data, std::size_t size, std::size_t run,
                     std::uint64_t* letters) {
  std::uint64_t pairs = 0;
  while (run < size) {
    const unsigned char b = data[run];
    if (b < 0x80) {
      ++run;
    } else if ((b & 0xFE) == 0xD0 && run + 1 < size && (data[run + 1] & 0xC0) == 0x80) {
      run += 2;
      ++pairs;
    } else {
      break;
    }
  }
  *letters += pairs;
  return run;
}

// The bytes of the character a lead starts (a byte that starts none is one on its own).
std::size_t sequenceLength(unsigned char lead) {
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

}  // namespace

bool isCyrillicOrSign(char32_t c) { return (c >= 0x0400 && c <= 0x052F) || isSign(c); }

bool isNearLatinOrSign(char32_t c) { return (c >= 0x0080 && c <= 0x052F) || isSign(c); }

bool takenAsUtf8(const Utf8Counts& counts) {
  if (counts.byteOrderMark) return true;
  if (!counts.valid || counts.nonAscii == 0) return false;
  if (counts.cyrillicOrSigns * 10 >= counts.nonAscii * 9) return true;
  return counts.nonAscii >= 4 && counts.nearLatinOrSigns == counts.nonAscii;
}

struct Utf8Census::Counter {
  Utf8Counts& counts;
  void ascii(const unsigned char*, std::size_t) {}
  void character(char32_t c) {
    ++counts.nonAscii;
    if (c <= 0x052F) {
      counts.nearLatinOrSigns += 1;
      counts.cyrillicOrSigns += (c >= 0x0400 || isSign(c)) ? 1 : 0;
    } else if (isSign(c)) {
      counts.nearLatinOrSigns += 1;
      counts.cyrillicOrSigns += 1;
    }
  }
  void invalid() { counts.valid = false; }
};

void Utf8Census::feed(const unsigned char* data, std::size_t size) {
  if (!headDone_) {
    // The mark may come cut over the first blocks.
    static constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
    std::size_t k = 0;
    while (headSize_ < 3 && k < size) head_[headSize_++] = data[k++];
    if (!std::equal(head_, head_ + headSize_, kMark)) {
      headDone_ = true;
    } else if (headSize_ == 3) {
      headDone_ = true;
      counts_.byteOrderMark = true;
    } else {
      return;  // the start of the mark so far; the decoder sees these bytes once it is known
    }
    if (counts_.byteOrderMark) return;
    // Not the mark: decode what was held back and the rest of this block.
    Counter counter{counts_};
    decoder_.decode(head_, headSize_, counter);
    data += k;
    size -= k;
  }
  Counter counter{counts_};
  while (size != 0 && !decided()) {
    // Runs of ASCII and of Cyrillic letters are measured on the vector unit where there is
    // one, and on from where it stops byte by byte; the decoder takes the character that
    // stops them.
    std::size_t piece = std::min(size, kPieceSize);
    if (!decoder_.holdsCutSequence()) {
      std::uint64_t letters = 0;
      const std::size_t run =
          plainRun(data, size, measureCyrillicRun(data, size, &letters), &letters);
      counts_.nonAscii += letters;
      counts_.cyrillicOrSigns += letters;
      counts_.nearLatinOrSigns += letters;
      data += run;
      size -= run;
      if (size == 0) break;
      piece = std::min(size, sequenceLength(*data));
    }
    decoder_.decode(data, piece, counter);
    data += piece;
    size -= piece;
  }
}

bool Utf8Census::finish() {
  if (!headDone_) {
    headDone_ = true;
    Counter counter{counts_};
    decoder_.decode(head_, headSize_, counter);  // a start of the mark and nothing else
  }
  // A sequence that the end of the input cuts short leaves the text UTF-8, so the decoder's
  // finish(), which would count it invalid, is not asked: the text was cut inside its last
  // character (a fixed-size piece of a file, a transfer that stopped), and that character
  // alone is written as a replacement and counted in the warning. Read as an 8-bit page, the
  // whole text would be garbage.
  return takenAsUtf8(counts_);
}

}  // namespace glifon
