// UTF-8 on one 64 KiB block in memory: writing koi8 text as UTF-8 through the per-byte table
// against the plain loop and against the C library's iconv (KOI8-R to UTF-8) in the same run,
// and the census of the first pass over UTF-8 and over koi8 text.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "bench_text.h"
#include "detect/utf8_census.h"
#include "io/utf8_writer.h"
#include "io/byte_channel.h"
#include "tables/standard_tables.h"

namespace {

std::string koi8Block() { return glifon_bench::benchText().substr(0, glifon::kChannelBufferSize); }

glifon::Utf8ByteTable koi8rTable() {
  std::array<char32_t, 256> cps{};
  for (int b = 0; b < 256; ++b)
    cps[b] = glifon::unicodeOf(glifon::StandardPage::koi8r, static_cast<unsigned char>(b));
  return glifon::Utf8ByteTable(cps);
}

std::string utf8Of(const std::string& koi8) {
  const glifon::Utf8ByteTable table = koi8rTable();
  std::vector<unsigned char> out(glifon::utf8WriteRoom(koi8.size()));
  unsigned char* end = glifon::writeUtf8(table, reinterpret_cast<const unsigned char*>(koi8.data()),
                                         koi8.size(), out.data());
  return std::string(reinterpret_cast<const char*>(out.data()),
                     static_cast<std::size_t>(end - out.data()));
}

template <bool kPlain>
void BM_WriteUtf8(benchmark::State& state) {
  const std::string text = koi8Block();
  const glifon::Utf8ByteTable table = koi8rTable();
  std::vector<unsigned char> out(glifon::utf8WriteRoom(text.size()));
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    unsigned char* end = kPlain ? glifon::writeUtf8Plain(table, from, text.size(), out.data())
                                : glifon::writeUtf8(table, from, text.size(), out.data());
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteUtf8<false>)->Name("BM_WriteUtf8");
BENCHMARK(BM_WriteUtf8<true>)->Name("BM_WriteUtf8Plain");

void BM_IconvKoi8rToUtf8(benchmark::State& state) {
  std::string text = koi8Block();
  std::vector<char> out(3 * text.size() + 16);
  iconv_t cd = iconv_open("UTF-8", "KOI8-R");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv lacks KOI8-R");
    return;
  }
  for (auto _ : state) {
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &to, &outLeft);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IconvKoi8rToUtf8);

// The census over a block, per input byte: UTF-8 text is decoded whole, koi8 text is given up
// at its first letters.
template <bool kUtf8>
void BM_Utf8Census(benchmark::State& state) {
  const std::string koi8 = koi8Block();
  const std::string text = kUtf8 ? utf8Of(koi8).substr(0, koi8.size()) : koi8;
  for (auto _ : state) {
    glifon::Utf8Census census;
    census.feed(text);
    benchmark::DoNotOptimize(census.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8Census<true>)->Name("BM_Utf8CensusOfUtf8");
BENCHMARK(BM_Utf8Census<false>)->Name("BM_Utf8CensusOfKoi8");

}  // namespace
