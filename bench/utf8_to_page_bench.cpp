// Converting into an 8-bit page on one 64 KiB block in memory: UTF-8 Russian text written as
// cp866 and again as UTF-8, and Windows-1251 text written as cp866, beside the C library's
// iconv doing the same in the same run (UTF-8 to CP866, WINDOWS-1251 to CP866, with //TRANSLIT
// where the target lacks signs).

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "bench_text.h"
#include "io/utf8_writer.h"
#include "io/byte_channel.h"
#include "tables/code_tables.h"
#include "tables/standard_tables.h"
#include "transform/page_encoder.h"
#include "transform/page_to_page.h"
#include "transform/utf8_to_page.h"

namespace {

// The koi8 text read as KOI8-R, in another standard page.
std::string koi8As(glifon::StandardPage page, const std::string& koi8) {
  std::string text;
  for (unsigned char b : koi8) {
    // byteOf gives a negative value for a sign the page lacks; a question mark takes its place, so
    // the result has as many bytes as the input.
    const int to = glifon::byteOf(page, glifon::unicodeOf(glifon::StandardPage::koi8r, b));
    text.push_back(static_cast<char>(to < 0 ? '?' : to));
  }
  return text;
}

// Only half a buffer of koi8 text is taken, because a Cyrillic letter grows from one byte to two:
// 32768 letters become 65536 bytes, while ASCII stays at one byte each. The size of the block
// therefore depends on the text.
std::string utf8Block() {
  const std::string koi8 = glifon_bench::benchText().substr(0, glifon::kChannelBufferSize / 2);
  std::array<char32_t, 256> cps{};
  for (int b = 0; b < 256; ++b)
    cps[b] = glifon::unicodeOf(glifon::StandardPage::koi8r, static_cast<unsigned char>(b));
  const glifon::Utf8ByteTable table(cps);
  std::vector<unsigned char> out(glifon::utf8WriteRoom(koi8.size()));
  unsigned char* end = glifon::writeUtf8(table, reinterpret_cast<const unsigned char*>(koi8.data()),
                                         koi8.size(), out.data());
  // The buffer is sized before the real length is known, so only the bytes up to the returned end
  // are text.
  return std::string(reinterpret_cast<const char*>(out.data()),
                     static_cast<std::size_t>(end - out.data()));
}

std::string windowsBlock() {
  return koi8As(glifon::StandardPage::windows1251,
                glifon_bench::benchText().substr(0, glifon::kChannelBufferSize));
}

void BM_Utf8ToCp866(benchmark::State& state) {
  const std::string text = utf8Block();
  std::vector<unsigned char> out(glifon::conversionRoom(text.size()));
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    // The converter is made anew in each round, because finish closes the text it was fed; a round
    // thus times construction, conversion and the closing step together.
    glifon::Utf8ToPage converter(glifon::PageEncoder::own(glifon::CodeTables[0].toPage));
    unsigned char* end = converter.convert(from, text.size(), out.data());
    benchmark::DoNotOptimize(converter.finish(end));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToCp866);

void BM_Utf8ToUtf8(benchmark::State& state) {
  const std::string text = utf8Block();
  std::vector<unsigned char> out(glifon::conversionRoom(text.size()));
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    glifon::Utf8ToUtf8 converter;
    unsigned char* end = converter.convert(from, text.size(), out.data());
    benchmark::DoNotOptimize(converter.finish(end));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf8);

template <bool kPlain>
void BM_Windows1251ToCp866(benchmark::State& state) {
  const std::string text = windowsBlock();
  std::vector<unsigned char> out(glifon::conversionRoom(text.size()));
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  // One converter serves all rounds and is built outside the timed loop, with no finish call,
  // unlike the UTF-8 converters above.
  glifon::PageToPage converter(glifon::StandardPage::windows1251,
                               glifon::PageEncoder::own(glifon::CodeTables[0].toPage));
  for (auto _ : state) {
    unsigned char* end = kPlain ? converter.convertPlain(from, text.size(), out.data())
                                : converter.convert(from, text.size(), out.data());
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Windows1251ToCp866<false>)->Name("BM_Windows1251ToCp866");
BENCHMARK(BM_Windows1251ToCp866<true>)->Name("BM_Windows1251ToCp866Plain");

// The text is taken by value because iconv wants its input through a pointer to non-const
// characters.
void iconvBlock(benchmark::State& state, std::string text, const char* from, const char* to) {
  // Three output bytes for each input byte plus 16: an input of 65536 bytes gets 196624 bytes of
  // room.
  std::vector<char> out(3 * text.size() + 16);
  // iconv_open takes the target page first, the reverse of this function's parameters.
  iconv_t cd = iconv_open(to, from);
  // A failed open is reported as the value -1 and leaves no descriptor to close, so returning
  // before the loop is enough.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv lacks the page");
    return;
  }
  for (auto _ : state) {
    // iconv moves both pointers and lowers both counts as it works, so they are set again in each
    // round; otherwise a second round would find no input left.
    char* in = text.data();
    std::size_t inLeft = text.size();
    char* put = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &put, &outLeft);
    benchmark::DoNotOptimize(put);
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_IconvUtf8ToCp866(benchmark::State& state) {
  // With //TRANSLIT a sign missing from CP866 is written as a near equivalent where iconv has one,
  // instead of stopping the conversion there.
  iconvBlock(state, utf8Block(), "UTF-8", "CP866//TRANSLIT");
}
BENCHMARK(BM_IconvUtf8ToCp866);

void BM_IconvWindows1251ToCp866(benchmark::State& state) {
  iconvBlock(state, windowsBlock(), "WINDOWS-1251", "CP866//TRANSLIT");
}
BENCHMARK(BM_IconvWindows1251ToCp866);

}  // namespace
