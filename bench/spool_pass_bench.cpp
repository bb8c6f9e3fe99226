// The first pass over 8 MiB of text from a file, against the plain per-byte loop as the
// baseline in the same run: LF and CR LF line ends, quoted-printable decoding on, and the
// first pass of a file that is read again later (counts and fingerprints, no copy).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_text.h"
#include "detect/histogram.h"
#include "run/byte_channel.h"
#include "run/input_replay.h"
#include "run/passes.h"
#include "run/spool_file.h"

namespace {

using glifon_bench::benchText;

struct Source {
  explicit Source(const std::string& text)
      : size(text.size()), file(glifon_bench::streamOf(text)) {}
  ~Source() { std::fclose(file); }
  std::size_t size;
  std::FILE* file;
};

// The per-byte loop the block passes replace: one channel call and one store per byte.
void perByteSpoolPass(glifon::InputChannel& in, glifon::SpoolFile& spool,
                      glifon::Histogram& histogram) {
  int previous = 0;
  for (;;) {
    const int c = in.readByte();
    if (c == 0x0D) {
      previous = c;
      continue;
    }
    if (previous == 0x0D && c != 0x0A) spool.put(0x0A);
    if (c < 0) break;
    spool.put(c);
    if (c >= 0x80) glifon::countByte(histogram, c);
    previous = c;
  }
  spool.finishWriting();
}

void runSpoolPass(benchmark::State& state, const std::string& text,
                  const glifon::SpoolSettings& settings, bool perByte, bool readAgain) {
  Source source(text);
  glifon::SpoolFile spool;
  spool.adopt(std::tmpfile());
  glifon::Histogram histogram;
  for (auto _ : state) {
    std::rewind(source.file);
    glifon::InputChannel in;
    in.openStream(source.file, "bench");
    spool.setReplay(nullptr);
    spool.startOver();
    glifon::InputReplay replay;
    if (readAgain) replay.begin(in, spool, settings, false, 0);
    glifon::resetHistogram(histogram);
    if (perByte) {
      perByteSpoolPass(in, spool, histogram);
    } else {
      glifon::spoolPass(in, spool, histogram, settings);
    }
    benchmark::DoNotOptimize(histogram.records[0].count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size));
}

const std::string& lfText() {
  static const std::string text = benchText();
  return text;
}
const std::string& crLfText() {
  static const std::string text = glifon_bench::withCrLf(benchText());
  return text;
}

void BM_SpoolPassPerByteBaseline(benchmark::State& state) {
  runSpoolPass(state, lfText(), {}, true, false);
}
void BM_SpoolPass(benchmark::State& state) { runSpoolPass(state, lfText(), {}, false, false); }
void BM_SpoolPassCrLf(benchmark::State& state) {
  runSpoolPass(state, crLfText(), {}, false, false);
}
void BM_SpoolPassQuotedPrintable(benchmark::State& state) {
  glifon::SpoolSettings settings;
  settings.qpDecode = true;
  runSpoolPass(state, lfText(), settings, false, false);
}
void BM_FirstPassOfAFileReadAgain(benchmark::State& state) {
  runSpoolPass(state, lfText(), {}, false, true);
}
void BM_FirstPassOfAFileReadAgainCrLf(benchmark::State& state) {
  runSpoolPass(state, crLfText(), {}, false, true);
}

BENCHMARK(BM_SpoolPassPerByteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpoolPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpoolPassCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpoolPassQuotedPrintable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPassOfAFileReadAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPassOfAFileReadAgainCrLf)->Unit(benchmark::kMillisecond);

}  // namespace
