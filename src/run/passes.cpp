// The first pass and the output passes, a block at a time.
//
// The first pass is defined byte by byte. A CR is dropped and counted as open; what follows
// the open CRs decides: an LF is the one line end of them all (CR LF, and the CRs that a
// double conversion leaves before an LF, give one LF), anything else, the end of the input
// included, gets one LF for each of them stored before it (so a text with CR line ends
// keeps its blank lines). With quoted-printable decoding on, the special character hands
// over to decodeQpEscape, whose answer is stored in its place; a decoded CR is stored and is
// then open like a read one. Every stored upper-half byte is counted. filterText does
// exactly that, but over the channel's buffered block: memchr finds the next CR and the next
// special character, and the run of ordinary bytes before them goes to the sink in one piece.
// With escapes to decode and no CR open, decodeQpBlock decodes the block in place, escape
// after escape, until a CR that the line-end rule must see or an escape cut by the block's
// end. Only there does it fall back to the per-byte channel calls, because the
// quoted-printable step reads on and gives bytes back, across a refill if need be.
//
// The same filter runs in the first pass (counting, and storing unless the input is read
// again later) and, when the input is read a second time, in every output pass; so both see
// the very same text.
//
// The counts are pair_counter.h's.

#include "run/passes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/ascii.h"
#include "io/text_kernels.h"
#include "io/utf8.h"
#include "run/pair_counter.h"
#include "transform/quoted_printable.h"
#include "transform/translation_map.h"

namespace glifon {
namespace {

// LF bytes to hand to a sink in one piece.
constexpr std::size_t kLineFeedRun = 256;
struct LineFeeds {
  unsigned char bytes[kLineFeedRun] = {};
  constexpr LineFeeds() {
    for (unsigned char& b : bytes) b = kLf;
  }
};
constexpr LineFeeds kLineFeeds;

// Hands count LF bytes to the sink.
template <class Sink>
void putLineFeeds(Sink& sink, std::uint64_t count) {
  while (count > 0) {
    const std::size_t step = count < kLineFeedRun ? static_cast<std::size_t>(count) : kLineFeedRun;
    sink.bytes(kLineFeeds.bytes, step);
    count -= step;
  }
}

// The stored text from which a spool that counts what is put (standard input from a pipe,
// where a helper writes it behind and counts it too) takes the counts over. Up to there the
// first pass counts, as for a small file, whose bytes come faster than the helper could count
// and write them.
constexpr std::uint64_t kCountBehindFrom = 1024 * 1024;

// Where the first pass puts the text: the counts, the sample while it wants more, and the
// spool unless it is left out. A spool that counts what is put takes the counts over once it
// holds kCountBehindFrom bytes: a choice that has counted once counts everything after.
class SpoolSink {
 public:
  SpoolSink(PairCounter& counter, SpoolFile* store, TextSample* sample, CountChoice& choice)
      : counter_(counter), store_(store), sample_(sample), choice_(choice) {}
  void bytes(const unsigned char* data, std::size_t count) {
    if (!storeCounts_ && choice_.counts(data, count)) countHere(data, count);
    if (store_ != nullptr) store_->putBytes(data, count);
    if (sample_ != nullptr && sample_->wanted()) sample_->add(data, count);
  }
  void byte(int c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (!storeCounts_ && choice_.counts(&b, 1)) countHere(&b, 1);
    if (store_ != nullptr) store_->put(c);
    if (sample_ != nullptr && sample_->wanted()) sample_->add(&b, 1);
  }
  // Text that the line-end rule has still to go over (rewritten in place).
  void lineText(unsigned char* from, unsigned char* end, std::uint64_t* openCrs) {
    unsigned char* const textEnd = compactLineEnds(from, end, openCrs);
    if (from < textEnd) bytes(from, static_cast<std::size_t>(textEnd - from));
  }

 private:
  void countHere(const unsigned char* data, std::size_t count) {
    if (store_ != nullptr && store_->countsWhatIsPut() && store_->length() >= kCountBehindFrom) {
      store_->countFromHere();
      storeCounts_ = true;
    } else {
      counter_.add(data, count);
    }
  }

  PairCounter& counter_;
  SpoolFile* store_;
  TextSample* sample_;
  CountChoice& choice_;
  bool storeCounts_ = false;
};

// Where an output pass puts the text: through a full byte table into the output.
class TableSink {
  // Fewer bytes are gathered in the output channel first, like any others.
  static constexpr std::size_t kWriteAroundFrom = 4096;

 public:
  TableSink(const ByteTable& table, OutputChannel& output) : table_(table), output_(output) {}
  void bytes(const unsigned char* data, std::size_t count) {
    // A table that changes nothing, before a sink that converts: the bytes go to it as they are.
    if (table_.identity && count >= kWriteAroundFrom && output_.writeAround(data, count)) return;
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
  void lineText(unsigned char* from, unsigned char* end, std::uint64_t* openCrs) {
    const std::size_t count = static_cast<std::size_t>(end - from);
    if (std::memchr(from, kCr, count) == nullptr) {
      bytes(from, count);
      return;
    }
    unsigned char* const to = output_.reserve(count + kOutputSlack);
    output_.commit(compactAndTranslate(table_, from, end, to, openCrs));
  }

 private:
  const ByteTable& table_;
  OutputChannel& output_;
};

// Never enough: the whole input.
struct WholeInput {
  bool operator()() const { return false; }
};

// The first pass's rules over the input, handing the stored text to the sink, until the
// input ends or enough() says so before a block.
template <class Sink, class Enough = WholeInput>
void filterText(InputChannel& in, const SpoolSettings& settings, Sink& sink,
                Enough enough = Enough()) {
  const bool normalise = settings.normaliseLineEnds;
  const unsigned char special = settings.qpChar;
  // With line ends normalised a CR is taken by the line-end rule before the escape test.
  const bool escapes = settings.qpDecode && !(normalise && special == kCr);
  QpState qp;
  // CRs whose line end is still open: what follows them decides (see the top of the file).
  std::uint64_t openCrs = 0;
  while (!enough() && in.fill()) {
    if (escapes && openCrs == 0) {
      // The block decoded in place for as long as it needs neither the channel nor the
      // line-end rule; what stops it is taken by the steps below.
      unsigned char* const from = in.bufferedBegin();
      const QpBlockResult done = decodeQpBlock(from, in.bufferedEnd(), special, normalise, qp);
      if (done.written > from) sink.bytes(from, static_cast<std::size_t>(done.written - from));
      in.consume(static_cast<std::size_t>(done.read - from));
      if (done.stop == QpBlockStop::kDecodedCr) openCrs = 1;
      if (done.stop == QpBlockStop::kEnd || done.stop == QpBlockStop::kDecodedCr) continue;
    }
    unsigned char* const begin = in.bufferedBegin();
    unsigned char* const end = in.bufferedEnd();
    // Everything before the next special character is plain text for the line-end rule.
    unsigned char* const stop = escapes ? findByte(begin, end, special) : end;
    unsigned char* text = begin;
    if (normalise && text < stop) {
      if (openCrs > 0) {
        // Open CRs from before this block: the run may go on here.
        while (text < stop && *text == kCr) ++text;
        openCrs += static_cast<std::uint64_t>(text - begin);
        if (text < stop) {
          if (*text != kLf) putLineFeeds(sink, openCrs);
          openCrs = 0;
        }
      }
      if (text < stop) sink.lineText(text, stop, &openCrs);
    } else if (text < stop) {
      sink.bytes(text, static_cast<std::size_t>(stop - text));
    }
    in.consume(static_cast<std::size_t>(stop - begin));
    if (stop == end) continue;
    // The special character is a byte read like any other for the open CRs: an LF ends them
    // as one line end, anything else gets their LFs first.
    if (special != kLf) putLineFeeds(sink, openCrs);
    openCrs = 0;
    in.consume(1);
    const int answer = decodeQpEscape(in, special, qp);
    if (answer != kQpNoByte) {
      sink.byte(answer);
      if (normalise && answer == kCr) openCrs = 1;
    }
  }
  // CRs at the very end still end their lines.
  putLineFeeds(sink, openCrs);
}

}  // namespace

bool CountChoice::counts(const unsigned char* data, std::size_t count) {
  if (census_ != nullptr && !census_->decided()) census_->feed(data, count);
  if (!wanted_) return false;
  if (countsNext()) return true;
  if (!leftOut_ && asciiPrefix(data, count) != count) leftOut_ = true;
  return false;
}

bool CountChoice::countsNext() const {
  if (!wanted_) return false;
  return census_ == nullptr ||
         (!leftOut_ && census_->decided() && !census_->counts().byteOrderMark);
}

bool CountChoice::countsLeftOut() const { return leftOut_ && !Utf8Census(*census_).finish(); }

namespace {

// shared: the counter to count into, which the caller folds; else one of its own.
template <class Enough>
void filterInputUntil(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                      SpoolFile* store, TextSample* sample, CountChoice& choice, Enough enough,
                      PairCounter* shared = nullptr) {
  PairCounter own(histogram);
  PairCounter& counter = shared != nullptr ? *shared : own;
  if (store == nullptr && sample == nullptr && !settings.qpDecode) {
    // Nothing is stored, and the line-end rule only drops and adds CRs and LFs, which are
    // not counted and are ASCII to the census: the counts of the bytes as read are the
    // counts of the text.
    while (!enough() && in.fill()) {
      const std::size_t count = static_cast<std::size_t>(in.bufferedEnd() - in.bufferedBegin());
      if (choice.counts(in.bufferedBegin(), count)) counter.add(in.bufferedBegin(), count);
      in.consume(count);
    }
  } else {
    SpoolSink sink(counter, store, sample, choice);
    filterText(in, settings, sink, enough);
  }
  if (shared == nullptr) own.fold();
}

}  // namespace

bool filterInput(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                 SpoolFile* store, TextSample* sample, Utf8Census* census) {
  CountChoice choice(census, settings.countBytes);
  filterInputUntil(in, settings, histogram, store, sample, choice, WholeInput());
  return choice.countsLeftOut();
}

void filterInputHead(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                     TextSample* sample, CountChoice& choice) {
  filterInputUntil(in, settings, histogram, nullptr, sample, choice,
                   [&] { return choice.countsNext() && (sample == nullptr || !sample->wanted()); });
}

void countSpool(SpoolFile& spool, Histogram& histogram) {
  PairCounter counter(histogram);
  spool.rewind();
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) counter.add(data, count);
  counter.fold();
}

void writeInputThrough(InputChannel& in, const SpoolSettings& settings, const ByteTable& table,
                       OutputChannel& output) {
  TableSink sink(table, output);
  filterText(in, settings, sink);
}

void writeSpoolThrough(SpoolFile& spool, const ByteTable& table, OutputChannel& output) {
  TableSink sink(table, output);
  spool.rewind();
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) sink.bytes(data, count);
}

ByteTable decodeTable(const HighMap& decode, const HighMap& out) {
  ByteTable table;
  for (int b = 0; b < 256; ++b) {
    int m = b;
    if (m >= 0x80) m = highMapAt(decode, m);
    if (m >= 0x80) m = highMapAt(out, m);
    table.map[b] = static_cast<unsigned char>(m);
  }
  fillLowHalfFlag(table);
  return table;
}

ByteTable translationTable(const TranslationMap& map) {
  ByteTable table;
  for (int b = 0; b < 256; ++b) table.map[b] = translateByte(map, b);
  fillLowHalfFlag(table);
  return table;
}

namespace {

// The counts the spool makes of what it is given, on whichever thread writes it out, into the
// first pass's own counter: the first pass has stopped counting by then, and the helper has
// ended before the counter is folded.
class SpoolPairCount final : public SpoolCounter {
 public:
  explicit SpoolPairCount(PairCounter& counter) : counter_(counter) {}
  void count(const unsigned char* data, std::size_t size) override { counter_.add(data, size); }

 private:
  PairCounter& counter_;
};

}  // namespace

void SpoolCopy::firstPass(InputChannel& in, const SpoolSettings& settings, Histogram& histogram,
                          TextSample* sample, Utf8Census* census) {
  // The spool counts a long text as it writes it, so that where a helper writes behind, the
  // helper counts too.
  CountChoice choice(census, settings.countBytes);
  PairCounter counter(histogram);
  SpoolPairCount counts(counter);
  spool_.countWith(&counts);
  filterInputUntil(in, settings, histogram, &spool_, sample, choice, WholeInput(), &counter);
  spool_.finishWriting();
  spool_.countWith(nullptr);
  counter.fold();
  if (choice.countsLeftOut()) countSpool(spool_, histogram);
}

void SpoolCopy::writeThrough(const ByteTable& table, OutputChannel& output) {
  writeSpoolThrough(spool_, table, output);
}

void spoolPass(InputChannel& in, SpoolFile& spool, Histogram& histogram,
               const SpoolSettings& settings) {
  SpoolCopy(spool).firstPass(in, settings, histogram, nullptr);
}

void outputPass(TextSource& text, const HighMap& decode, const HighMap& out,
                OutputChannel& output) {
  text.writeThrough(decodeTable(decode, out), output);
}

void outputPass(SpoolFile& spool, const HighMap& decode, const HighMap& out,
                OutputChannel& output) {
  SpoolCopy copy(spool);
  outputPass(copy, decode, out, output);
}

void translatePass(TextSource& text, const TranslationMap& map, OutputChannel& output) {
  text.writeThrough(translationTable(map), output);
}

}  // namespace glifon
