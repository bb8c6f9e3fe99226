// The first pass and the output passes, a block at a time.
//
// The first pass is defined byte by byte: a CR is dropped and remembered; the next byte that
// is not an LF (or the end of the input) gets an LF stored before it; with quoted-printable
// decoding on, the special character hands over to decodeQpEscape, whose answer is stored
// (and remembered) in its place; every stored upper-half byte is counted. filterText does
// exactly that, but over the channel's buffered block: memchr finds the next CR and the next
// special character, and the run of ordinary bytes before them goes to the sink in one piece.
// Only at a special character does it fall back to the per-byte channel calls, because the
// quoted-printable step reads on and gives bytes back, across a refill if need be.
//
// The same filter runs in the first pass (counting, and storing unless the input is read
// again later) and, when the input is read a second time, in every output pass; so both see
// the very same text.
//
// Counting takes the text two bytes at a time: one 32-bit counter for every two-byte value
// (256 KiB, kept in the second-level cache) halves the number of increments, and the pairs
// are folded into the 64-bit histogram at the end of the pass and whenever a counter could
// come near overflowing.

#include "run/passes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "run/input_replay.h"
#include "run/text_kernels.h"
#include "transform/quoted_printable.h"
#include "transform/transfile.h"

namespace glifon {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;

unsigned char* findByte(unsigned char* from, unsigned char* end, unsigned char c) {
  if (from >= end) return end;
  void* at = std::memchr(from, c, static_cast<std::size_t>(end - from));
  return at != nullptr ? static_cast<unsigned char*>(at) : end;
}

class PairCounter {
 public:
  explicit PairCounter(Histogram& histogram)
      : histogram_(histogram), pairs_(std::size_t{1} << 16, 0) {}

  void add(const unsigned char* data, std::size_t count) {
    while (count > 0) {
      const std::size_t step = std::min(count, kStep);
      countBlock(data, step);
      data += step;
      count -= step;
      pending_ += step;
      if (pending_ >= kFoldAt) fold();
    }
  }

  void addOne(int c) {
    ++singles_[c];
    if (++pending_ >= kFoldAt) fold();
  }

  // Adds the upper-half counts to the histogram and clears the counters.
  void fold() {
    std::uint64_t counts[256];
    for (int b = 0; b < 256; ++b) counts[b] = singles_[b];
    for (std::size_t pair = 0; pair < pairs_.size(); ++pair) {
      counts[pair & 0xFF] += pairs_[pair];
      counts[pair >> 8] += pairs_[pair];
    }
    for (int b = 0x80; b < 0x100; ++b) {
      histogram_.records[static_cast<std::size_t>(b - 0x80)].count +=
          static_cast<std::int64_t>(counts[b]);
    }
    std::fill(pairs_.begin(), pairs_.end(), 0);
    std::memset(singles_, 0, sizeof singles_);
    pending_ = 0;
  }

 private:
  static constexpr std::size_t kStep = 1 << 20;
  // No counter counts more than the bytes added since the last fold.
  static constexpr std::uint64_t kFoldAt = std::uint64_t{1} << 31;

  void countBlock(const unsigned char* p, std::size_t count) {
    std::uint32_t* const pairs = pairs_.data();
    const unsigned char* const end = p + count;
    for (; end - p >= 8; p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      // The byte order of the word does not matter: each pair is counted for both bytes.
      ++pairs[w & 0xFFFF];
      ++pairs[(w >> 16) & 0xFFFF];
      ++pairs[(w >> 32) & 0xFFFF];
      ++pairs[w >> 48];
    }
    for (; p < end; ++p) ++singles_[*p];
  }

  Histogram& histogram_;
  std::vector<std::uint32_t> pairs_;  // count of each two-byte value at even offsets
  std::uint32_t singles_[256] = {};
  std::uint64_t pending_ = 0;
};

// Where the first pass puts the text: the counts, and the spool unless it is left out.
class SpoolSink {
 public:
  SpoolSink(PairCounter& counter, SpoolFile* store) : counter_(counter), store_(store) {}
  void bytes(const unsigned char* data, std::size_t count) {
    counter_.add(data, count);
    if (store_ != nullptr) store_->putBytes(data, count);
  }
  void byte(int c) {
    counter_.addOne(c);
    if (store_ != nullptr) store_->put(c);
  }
  // Text that the line-end rule has still to go over (rewritten in place).
  void lineText(unsigned char* from, unsigned char* end, bool* afterCr) {
    unsigned char* const textEnd = compactLineEnds(from, end, afterCr);
    if (from < textEnd) bytes(from, static_cast<std::size_t>(textEnd - from));
  }

 private:
  PairCounter& counter_;
  SpoolFile* store_;
};

// Where an output pass puts the text: through a full byte table into the output.
class TableSink {
 public:
  TableSink(const ByteTable& table, OutputChannel& output) : table_(table), output_(output) {}
  void bytes(const unsigned char* data, std::size_t count) {
    while (count > 0) {
      unsigned char* to = output_.reserve();
      const std::size_t step = std::min(count, static_cast<std::size_t>(output_.bufferEnd() - to));
      translateBytes(table_, data, step, to);
      output_.commit(to + step);
      data += step;
      count -= step;
    }
  }
  void byte(int c) { output_.writeByte(table_.map[c]); }
  // Text that the line-end rule has still to go over: rule and table in one go, straight
  // into the output.
  void lineText(unsigned char* from, unsigned char* end, bool* afterCr) {
    const std::size_t count = static_cast<std::size_t>(end - from);
    if (output_.stream() == nullptr) {
      // Memory output has no room to spare: the rule in place, then the table.
      unsigned char* const textEnd = compactLineEnds(from, end, afterCr);
      bytes(from, static_cast<std::size_t>(textEnd - from));
      return;
    }
    if (std::memchr(from, kCr, count) == nullptr) {
      bytes(from, count);
      return;
    }
    unsigned char* const to = output_.reserve(count + kOutputSlack);
    output_.commit(compactAndTranslate(table_, from, end, to, afterCr));
  }

 private:
  const ByteTable& table_;
  OutputChannel& output_;
};

// The first pass's rules over the whole input, handing the stored text to the sink.
template <class Sink>
void filterText(InputChannel& in, const SpoolSettings& settings, Sink& sink) {
  const bool normalise = settings.normaliseLineEnds;
  const unsigned char special = settings.qpChar;
  // With line ends normalised a CR is taken by the line-end rule before the escape test.
  const bool escapes = settings.qpDecode && !(normalise && special == kCr);
  QpState qp;
  bool afterCr = false;  // the previous byte was a CR
  while (in.fill()) {
    unsigned char* const begin = in.bufferedBegin();
    unsigned char* const end = in.bufferedEnd();
    // Everything before the next special character is plain text for the line-end rule.
    unsigned char* const stop = escapes ? findByte(begin, end, special) : end;
    unsigned char* text = begin;
    if (normalise && text < stop) {
      if (afterCr) {
        while (text < stop && *text == kCr) ++text;
        if (text < stop) {
          if (*text != kLf) sink.byte(kLf);
          afterCr = false;
        }
      }
      if (text < stop) sink.lineText(text, stop, &afterCr);
    } else if (text < stop) {
      sink.bytes(text, static_cast<std::size_t>(stop - text));
    }
    in.consume(static_cast<std::size_t>(stop - begin));
    if (stop == end) continue;
    if (afterCr && special != kLf) sink.byte(kLf);
    afterCr = false;
    in.consume(1);
    const int answer = decodeQpEscape(in, special, qp);
    if (answer != kQpNoByte) {
      sink.byte(answer);
      afterCr = normalise && answer == kCr;
    }
  }
  // A CR at the very end still ends its line.
  if (afterCr) sink.byte(kLf);
}

// Writes the text through a full 256-entry byte table: from the spool a block at a time, or
// by running the first pass's filter over the input once more.
void writeThroughTable(SpoolFile& spool, const ByteTable& table, OutputChannel& output) {
  TableSink sink(table, output);
  if (InputReplay* replay = spool.replay()) {
    replay->startPass();
    filterText(replay->input(), replay->settings(), sink);
    return;
  }
  spool.rewind();
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) sink.bytes(data, count);
}

}  // namespace

SpoolSettings spoolSettingsFor(const Options& options) {
  SpoolSettings settings;
  settings.normaliseLineEnds = !options.useClipboard;
  settings.qpDecode = options.qpDecode;
  settings.qpChar = options.qpChar;
  return settings;
}

void spoolPass(InputChannel& in, SpoolFile& spool, Histogram& histogram,
               const SpoolSettings& settings) {
  PairCounter counter(histogram);
  InputReplay* const replay = spool.replay();
  if (replay != nullptr && !settings.qpDecode) {
    // Nothing is stored, and the line-end rule only drops and adds CRs and LFs, which are
    // not counted: the counts of the bytes as read are the counts of the text.
    while (in.fill()) {
      const std::size_t count = static_cast<std::size_t>(in.bufferedEnd() - in.bufferedBegin());
      counter.add(in.bufferedBegin(), count);
      in.consume(count);
    }
  } else {
    SpoolSink sink(counter, replay != nullptr ? nullptr : &spool);
    filterText(in, settings, sink);
  }
  counter.fold();
  spool.finishWriting();
  if (replay != nullptr) replay->endFirstPass();
}

void outputPass(SpoolFile& spool, const HighMap& decode, const HighMap& out,
                OutputChannel& output) {
  ByteTable table;
  for (int b = 0; b < 256; ++b) {
    int m = b;
    if (m >= 0x80) m = highMapAt(decode, m);
    if (m >= 0x80) m = highMapAt(out, m);
    table.map[b] = static_cast<unsigned char>(m);
  }
  fillLowHalfFlag(table);
  writeThroughTable(spool, table, output);
}

void translatePass(SpoolFile& spool, const TranslationMap& map, OutputChannel& output) {
  ByteTable table;
  for (int b = 0; b < 256; ++b) table.map[b] = translateByte(map, b);
  fillLowHalfFlag(table);
  writeThroughTable(spool, table, output);
}

}  // namespace glifon
