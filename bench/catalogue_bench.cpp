// Building the decode catalogue and ranking it against a text happen in every run, so their
// cost must stay small beside reading the text. This reports the time of build + rank for
// five and for three code pages, and, as a baseline measured in the same run, a plain version
// of the same work: every one of the 7622 maps composed from its name step by step, rated by
// searching the Signature, the whole catalogue sorted. The counter "vs_plain" is the ratio of
// a build + rank to that baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "detect/decode_catalogue.h"
#include "detect/detector.h"
#include "detect/histogram.h"
#include "detect/rating.h"
#include "tables/code_tables.h"

namespace {

using glifon::HighMap;

// The top letters of a koi8 text with the frequencies of Russian.
glifon::TopLetters koi8TopLetters() {
  glifon::TopLetters top{};
  for (int p = 0; p < glifon::kTopLetterCount; ++p) {
    top[static_cast<std::size_t>(p)] = glifon::highMapAt(
        glifon::CodeTables[1].toPage, glifon::Signature[static_cast<std::size_t>(p)]);
  }
  return top;
}

// A histogram whose fifteen most frequent bytes are those top letters, in that order.
glifon::Histogram koi8Histogram() {
  glifon::Histogram histogram;
  glifon::resetHistogram(histogram);
  const glifon::TopLetters top = koi8TopLetters();
  for (int p = 0; p < glifon::kTopLetterCount; ++p) {
    histogram.records[static_cast<std::size_t>(top[static_cast<std::size_t>(p)] - 0x80)].count =
        1000 - p;
  }
  return histogram;
}

struct PlainDecode {
  std::string name;
  int rating = 0;
};

int plainRating(const std::string& name, const glifon::TopLetters& top) {
  int rating = 0;
  for (int p = 0; p < glifon::kTopLetterCount; ++p) {
    int m = top[static_cast<std::size_t>(p)];
    if (name == "s") {
      m = glifon::SpecialTables[0].map[static_cast<std::size_t>(m - 0x80)];
    } else {
      for (std::size_t i = 0; i < name.size(); i += 2) {
        const auto& from =
            glifon::CodeTables[static_cast<std::size_t>(glifon::codePageIndex(name[i]))];
        const auto& to =
            glifon::CodeTables[static_cast<std::size_t>(glifon::codePageIndex(name[i + 1]))];
        m = glifon::highMapAt(to.toPage, glifon::highMapAt(from.fromPage, m));
      }
    }
    const auto* sig = glifon::Signature.data();
    const auto* found = std::find(sig, sig + glifon::kSignatureLength, m);
    if (found != sig + glifon::kSignatureLength) {
      rating += found - sig == p ? 2 : 1;
    } else if (!glifon::isCp866Letter(m)) {
      rating -= 1;
    }
  }
  return rating;
}

// The plain baseline: names from the loops, each rated the long way, then sorted.
std::vector<PlainDecode> plainRank(const glifon::TopLetters& top) {
  const char* letters = "dkwim";
  std::vector<PlainDecode> all;
  std::vector<std::string> pairs;
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 5; ++y) {
      if (x != y) pairs.push_back(std::string{letters[x], letters[y]});
    }
  }
  all.push_back({"s", 0});
  all.push_back({"dd", 0});
  for (const auto& a : pairs) all.push_back({a, 0});
  for (const auto& a : pairs) {
    for (const auto& b : pairs) {
      if (b[0] != a[1] || b[1] != a[0]) all.push_back({a + b, 0});
    }
  }
  for (const auto& a : pairs) {
    for (const auto& b : pairs) {
      if (b[0] == a[1] && b[1] == a[0]) continue;
      for (const auto& c : pairs) {
        if (c[0] != b[1] || c[1] != b[0]) all.push_back({a + b + c, 0});
      }
    }
  }
  for (auto& d : all) d.rating = plainRating(d.name, top);
  std::stable_sort(all.begin(), all.end(), [](const PlainDecode& a, const PlainDecode& b) {
    if (a.rating != b.rating) return a.rating > b.rating;
    return a.name.size() < b.name.size();
  });
  return all;
}

double plainNanoseconds() {
  static const double ns = [] {
    const glifon::TopLetters top = koi8TopLetters();
    constexpr int kRounds = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(plainRank(top));
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / kRounds;
  }();
  return ns;
}

void buildAndRank(benchmark::State& state, int triedCount) {
  const glifon::TopLetters top = koi8TopLetters();
  const double baseline = plainNanoseconds();
  std::int64_t rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glifon::DecodeCatalogue catalogue = glifon::buildDecodeCatalogue(triedCount);
    glifon::rankDecodes(catalogue, top);
    benchmark::DoNotOptimize(catalogue.entries.data());
    ++rounds;
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  state.counters["vs_plain"] = spent.count() / static_cast<double>(rounds) / baseline;
}

void BM_BuildAndRankFivePages(benchmark::State& state) { buildAndRank(state, 5); }
void BM_BuildAndRankThreePages(benchmark::State& state) { buildAndRank(state, 3); }

void BM_BuildOnly(benchmark::State& state) {
  for (auto _ : state) {
    glifon::DecodeCatalogue catalogue = glifon::buildDecodeCatalogue(5);
    benchmark::DoNotOptimize(catalogue.entries.data());
  }
}

// What the run pays through the detector seam: build, rank and the ranked decodes as values.
void BM_DetectFivePages(benchmark::State& state) {
  const glifon::Histogram histogram = koi8Histogram();
  glifon::DetectSettings settings;
  settings.bestRatingOnly = true;
  for (auto _ : state) {
    glifon::Detection detection = glifon::detectByLetterFrequency(histogram, settings);
    benchmark::DoNotOptimize(detection.ranked.data());
  }
}

void BM_PlainBaseline(benchmark::State& state) {
  const glifon::TopLetters top = koi8TopLetters();
  for (auto _ : state) benchmark::DoNotOptimize(plainRank(top));
}

BENCHMARK(BM_BuildAndRankFivePages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndRankThreePages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectFivePages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
