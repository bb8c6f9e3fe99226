// The inner loops on one 64 KiB block in memory, each vector version against its plain one
// in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "io/byte_channel.h"
#include "io/text_kernels.h"
#include "tables/code_tables.h"
#include "transform/quoted_printable.h"

namespace {

// A text shorter than the channel buffer gives a shorter block, so the loops below take the size
// from the string and not from the constant.
std::string block(bool crLf) {
  std::string text = glifon_bench::benchText().substr(0, glifon::kChannelBufferSize);
  // A CR before each LF makes the text longer, so it is cut a second time to the same bound. That
  // cut can fall between a CR and its LF, which leaves a lone CR as the last byte.
  if (crLf) text = glifon_bench::withCrLf(text).substr(0, glifon::kChannelBufferSize);
  return text;
}

glifon::ByteTable koi8ToCp866() {
  glifon::ByteTable table;
  for (int b = 0; b < 256; ++b) {
    table.map[b] = static_cast<unsigned char>(
        b < 0x80 ? b : glifon::highMapAt(glifon::CodeTables[1].fromPage, b));
  }
  // The flag is worked out from the finished map, so this call comes after the last change to it;
  // a later change needs the call again, as in swappedLatinTable.
  glifon::fillLowHalfFlag(table);
  return table;
}

// A table that changes every byte but zero and LF, none to itself, the low half included.
glifon::ByteTable anyTable() {
  glifon::ByteTable table;
  // The fixed seed gives the same table in each run, so the timings of different runs can be
  // compared.
  std::uint32_t state = 18;
  for (int b = 0; b < 256; ++b) table.map[b] = static_cast<unsigned char>(b);
  for (int b = 255; b > 1; --b) {  // a shuffle of 1..255 without LF
    // Neither zero nor LF is swapped away: b skips LF and stops at 2, other is at least 1, and a
    // pick of LF is replaced by b, which swaps the entry with itself.
    if (b == '\n') continue;
    state = state * 1103515245u + 12345u;
    // The shift drops the low bits, which repeat soonest in a generator of this kind. In the first
    // step the state becomes 2683417571, shifted 10482099, and the rest modulo 255 is 69, so
    // map[255] and map[70] change places.
    int other = 1 + static_cast<int>((state >> 8) % static_cast<unsigned>(b));
    if (other == '\n') other = b;
    const unsigned char keep = table.map[b];
    table.map[b] = table.map[other];
    table.map[other] = keep;
  }
  glifon::fillLowHalfFlag(table);
  return table;
}

// The koi8 table that also swaps e and o (a few changes below 0x80).
glifon::ByteTable swappedLatinTable() {
  glifon::ByteTable table = koi8ToCp866();
  table.map['e'] = 'o';
  table.map['o'] = 'e';
  // koi8ToCp866 set the flag for a low half that maps to itself, which no longer holds after the
  // two changes.
  glifon::fillLowHalfFlag(table);
  return table;
}

enum class Table { kUpperHalf, kAny, kFewLow };

template <bool kPlain, Table kTable = Table::kUpperHalf>
void BM_Translate(benchmark::State& state) {
  const std::string text = block(false);
  const glifon::ByteTable table = kTable == Table::kAny      ? anyTable()
                                  : kTable == Table::kFewLow ? swappedLatinTable()
                                                             : koi8ToCp866();
  std::string out(text.size(), '\0');
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  auto* to = reinterpret_cast<unsigned char*>(&out[0]);
  for (auto _ : state) {
    if (kPlain) {
      glifon::translateBytesPlain(table, from, text.size(), to);
    } else {
      glifon::translateBytes(table, from, text.size(), to);
    }
    // Nothing reads out afterwards; the barrier makes its bytes count as used, so the stores
    // cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <bool kPlain>
void BM_CompactLineEnds(benchmark::State& state) {
  const std::string text = block(true);
  std::string work = text;
  for (auto _ : state) {
    // The kernel compacts in place, so a second round over the same bytes would find the CR LF
    // pairs already gone. The copy is refreshed with the clock stopped.
    state.PauseTiming();
    work = text;
    state.ResumeTiming();
    auto* p = reinterpret_cast<unsigned char*>(&work[0]);
    std::uint64_t openCrs = 0;
    benchmark::DoNotOptimize(kPlain ? glifon::compactLineEndsPlain(p, p + work.size(), &openCrs)
                                    : glifon::compactLineEnds(p, p + work.size(), &openCrs));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <bool kPlain>
void BM_CompactAndTranslate(benchmark::State& state) {
  const std::string text = block(true);
  const glifon::ByteTable table = koi8ToCp866();
  std::string work = text;
  std::string out(text.size() + 32, '\0');
  for (auto _ : state) {
    state.PauseTiming();
    work = text;
    state.ResumeTiming();
    auto* p = reinterpret_cast<unsigned char*>(&work[0]);
    auto* to = reinterpret_cast<unsigned char*>(&out[0]);
    std::uint64_t openCrs = 0;
    benchmark::DoNotOptimize(
        kPlain ? glifon::compactAndTranslatePlain(table, p, p + work.size(), to, &openCrs)
               : glifon::compactAndTranslate(table, p, p + work.size(), to, &openCrs));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <bool kPlain>
void BM_Fingerprint(benchmark::State& state) {
  const std::string text = block(false);
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    // The data is only read, so there is no copy to refresh; DoNotOptimize on the result keeps the
    // call from being removed.
    benchmark::DoNotOptimize(kPlain ? glifon::blockFingerprintPlain(data, text.size())
                                    : glifon::blockFingerprint(data, text.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Quoted-printable decoding in place of a block of the encoded text (every upper-half byte an
// escape, soft breaks): with LF line ends under the line-end rule, and with CR LF ones
// without it (the CRs of its soft breaks taken by the decode).
template <bool kPlain, bool kCrLf>
void BM_DecodeQuotedPrintable(benchmark::State& state) {
  const std::string encoded = glifon_bench::quotedPrintable(
      kCrLf ? glifon_bench::withCrLf(glifon_bench::benchText()) : glifon_bench::benchText());
  // The cut is made after encoding, so the block stands for less text than its size, since an
  // escaped byte takes three. The rate below counts encoded bytes as well.
  const std::string text = encoded.substr(0, glifon::kChannelBufferSize);
  std::string work = text;
  for (auto _ : state) {
    state.PauseTiming();
    work = text;
    state.ResumeTiming();
    auto* p = reinterpret_cast<unsigned char*>(&work[0]);
    glifon::QpState qp;
    // A soft line break counts only once an escape has been seen. Setting this in a fresh state
    // each round makes the decoder take the breaks from the first byte on.
    qp.escapeSeen = true;
    benchmark::DoNotOptimize(kPlain
                                 ? glifon::decodeQpBlockPlain(p, p + work.size(), '=', !kCrLf, qp)
                                 : glifon::decodeQpBlock(p, p + work.size(), '=', !kCrLf, qp));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each plain version is registered just before its vector one, under the same name plus
// PlainBaseline, so the two can be paired by name in the results.
BENCHMARK_TEMPLATE(BM_Translate, true)->Name("BM_TranslatePlainBaseline");
BENCHMARK_TEMPLATE(BM_Translate, false)->Name("BM_Translate");
BENCHMARK_TEMPLATE(BM_Translate, true, Table::kAny)->Name("BM_TranslateAnyTablePlainBaseline");
BENCHMARK_TEMPLATE(BM_Translate, false, Table::kAny)->Name("BM_TranslateAnyTable");
BENCHMARK_TEMPLATE(BM_Translate, true, Table::kFewLow)->Name("BM_TranslateFewLowPlainBaseline");
BENCHMARK_TEMPLATE(BM_Translate, false, Table::kFewLow)->Name("BM_TranslateFewLow");
BENCHMARK_TEMPLATE(BM_CompactLineEnds, true)->Name("BM_CompactLineEndsPlainBaseline");
BENCHMARK_TEMPLATE(BM_CompactLineEnds, false)->Name("BM_CompactLineEnds");
BENCHMARK_TEMPLATE(BM_CompactAndTranslate, true)->Name("BM_CompactAndTranslatePlainBaseline");
BENCHMARK_TEMPLATE(BM_CompactAndTranslate, false)->Name("BM_CompactAndTranslate");
BENCHMARK_TEMPLATE(BM_Fingerprint, true)->Name("BM_FingerprintPlainBaseline");
BENCHMARK_TEMPLATE(BM_Fingerprint, false)->Name("BM_Fingerprint");
BENCHMARK_TEMPLATE(BM_DecodeQuotedPrintable, true, false)
    ->Name("BM_DecodeQuotedPrintablePlainBaseline");
BENCHMARK_TEMPLATE(BM_DecodeQuotedPrintable, false, false)->Name("BM_DecodeQuotedPrintable");
BENCHMARK_TEMPLATE(BM_DecodeQuotedPrintable, true, true)
    ->Name("BM_DecodeQuotedPrintableCrLfPlainBaseline");
BENCHMARK_TEMPLATE(BM_DecodeQuotedPrintable, false, true)->Name("BM_DecodeQuotedPrintableCrLf");

}  // namespace
