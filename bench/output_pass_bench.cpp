// The output pass over 8 MiB of text into /dev/null, against the plain per-byte loop as the
// baseline in the same run: from the spool, and from an input file read again (read, check
// and the first pass's line-end rule once more, then the table).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_text.h"
#include "detect/histogram.h"
#include "io/byte_channel.h"
#include "run/input_replay.h"
#include "run/passes.h"
#include "io/spool_file.h"
#include "tables/code_tables.h"

namespace {

// Times turning a text that a first pass has already taken in into output bytes for /dev/null.
// Fixture does the untimed part: it opens the streams, picks the source and runs firstPass, which
// has to come before the timed rounds because they go over what it took in. The baseline reads the
// spool itself, while the other cases hand outputPass the source that from points at.
struct Fixture {
  explicit Fixture(const std::string& text, bool readAgain)
      : size(text.size()), source(glifon_bench::streamOf(text)) {
    sink = std::fopen("/dev/null", "wb");
    output.openStream(sink, "/dev/null");
    in.openStream(source, "bench");
    spool.adopt(std::tmpfile());
    // When begin returns false, from stays on the spool copy, so the case still runs but times the
    // spool.
    if (readAgain && replay.begin(in, spool, {}, false, 0)) from = &replay;
    glifon::resetHistogram(histogram);
    from->firstPass(in, {}, histogram, nullptr);
  }
  ~Fixture() {
    output.finish();
    std::fclose(source);
  }
  std::size_t size;
  std::FILE* source;
  std::FILE* sink;
  glifon::InputChannel in;
  glifon::OutputChannel output;
  glifon::SpoolFile spool;
  glifon::Histogram histogram;
  glifon::InputReplay replay;
  glifon::SpoolCopy copy{spool};
  glifon::TextSource* from = &copy;  // the replay when the input is read again
};

// The baseline and outputPass share this pair of maps, which keeps their times comparable.
const glifon::HighMap& decodeMap() { return glifon::CodeTables[1].fromPage; }
const glifon::HighMap& outputMap() { return glifon::CodeTables[0].toPage; }

void BM_OutputPassPerByteBaseline(benchmark::State& state) {
  Fixture f(glifon_bench::benchText(), false);
  for (auto _ : state) {
    // The last round left the spool at its end; without this, later rounds would read nothing.
    f.spool.rewind();
    const unsigned char* data = nullptr;
    while (std::size_t count = f.spool.readBlock(&data)) {
      for (std::size_t i = 0; i < count; ++i) {
        int c = data[i];
        if (c >= 0x80) c = glifon::highMapAt(decodeMap(), c);
        // Tests the decoded value, not the input byte: one that the first map takes below 0x80
        // skips this map.
        if (c >= 0x80) c = glifon::highMapAt(outputMap(), c);
        f.output.writeByte(c);
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}

void runOutputPass(benchmark::State& state, const std::string& text, bool readAgain) {
  Fixture f(text, readAgain);
  for (auto _ : state) glifon::outputPass(*f.from, decodeMap(), outputMap(), f.output);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.size));
}

void BM_OutputPass(benchmark::State& state) {
  runOutputPass(state, glifon_bench::benchText(), false);
}
void BM_OutputPassOfAFileReadAgain(benchmark::State& state) {
  runOutputPass(state, glifon_bench::benchText(), true);
}
void BM_OutputPassOfAFileReadAgainCrLf(benchmark::State& state) {
  // The added CR bytes count in size, so the reported rate covers the longer text.
  runOutputPass(state, glifon_bench::withCrLf(glifon_bench::benchText()), true);
}

BENCHMARK(BM_OutputPassPerByteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputPassOfAFileReadAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputPassOfAFileReadAgainCrLf)->Unit(benchmark::kMillisecond);

}  // namespace
