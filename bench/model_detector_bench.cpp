// The second detector's cost beside the default one's, measured in the same run: the default
// detection (count the upper-half bytes, build and rank the catalogue) and rankReadings on the
// same text, for a 1 KB text in KOI8-R and in UTF-8, a 16 KB one, and a 100 MB one (which the
// model reads only a sample of, while the default counts every byte). The counter "vs_default"
// of a model case is its time over the default case of the same text.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "detect/decode_catalogue.h"
#include "detect/histogram.h"
#include "detect/model_detector.h"
#include "detect/rating.h"
#include "tables/standard_tables.h"

namespace {

const char kSentence[] =
    "Внутри каждой справочной страницы есть краткое описание о чём эта страница. apropos "
    "выполняет поиск ключевого слова в этом описании.\n";

std::string utf8Text(std::size_t size) {
  std::string text;
  while (text.size() < size) text += kSentence;
  text.resize(size);
  while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 ||
         static_cast<unsigned char>(text.back()) >= 0xC0)
    text.pop_back();
  return text;
}

std::string koi8Text(std::size_t size) {
  const std::string utf8 = utf8Text(size * 2);
  std::string out;
  for (std::size_t i = 0; i < utf8.size() && out.size() < size;) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    std::size_t n = 1;
    if (b >= 0xC0) {
      c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      n = 2;
    }
    out += static_cast<char>(glifon::byteOf(glifon::StandardPage::koi8r, c));
    i += n;
  }
  return out;
}

double defaultDetection(const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  glifon::Histogram histogram;
  glifon::resetHistogram(histogram);
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x80) glifon::countByte(histogram, b);
  }
  glifon::DecodeCatalogue catalogue = glifon::buildDecodeCatalogue(glifon::kCodePageCount);
  glifon::rankDecodes(catalogue, glifon::fillTopLetters(histogram));
  benchmark::DoNotOptimize(catalogue.entries.front().rating);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double modelDetection(const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  const glifon::ModelRanking ranking = glifon::rankReadings(text);
  benchmark::DoNotOptimize(ranking.best().score);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void sideBySide(benchmark::State& state, const std::string& text, bool model) {
  double ownTime = 0, otherTime = 0;
  for (auto _ : state) {
    const double own = model ? modelDetection(text) : defaultDetection(text);
    state.SetIterationTime(own);
    ownTime += own;
    state.PauseTiming();
    otherTime += model ? defaultDetection(text) : modelDetection(text);
    state.ResumeTiming();
  }
  state.counters[model ? "vs_default" : "vs_model"] = ownTime / otherTime;
}

void BM_Default_Koi8_1KB(benchmark::State& s) { sideBySide(s, koi8Text(1024), false); }
void BM_Model_Koi8_1KB(benchmark::State& s) { sideBySide(s, koi8Text(1024), true); }
void BM_Model_Utf8_1KB(benchmark::State& s) { sideBySide(s, utf8Text(1024), true); }
void BM_Model_Koi8_16KB(benchmark::State& s) { sideBySide(s, koi8Text(16384), true); }
void BM_Model_Koi8_100MB(benchmark::State& s) {
  static const std::string text = koi8Text(100u << 20);
  sideBySide(s, text, true);
}

}  // namespace

BENCHMARK(BM_Default_Koi8_1KB)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Model_Koi8_1KB)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Model_Utf8_1KB)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Model_Koi8_16KB)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Model_Koi8_100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
