// The first pass over 8 MiB of text from a file, against the plain per-byte loop as the
// baseline in the same run: LF and CR LF line ends, quoted-printable decoding on (over the
// text as Python's quopri encodes it, about three bytes for each Russian letter, against a
// plain decode-and-count loop over the same bytes), and the first pass of a file that is
// read again later (counts and fingerprints, no copy).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_text.h"
#include "detect/histogram.h"
#include "io/byte_channel.h"
#include "run/input_replay.h"
#include "run/passes.h"
#include "io/spool_file.h"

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
  glifon::Histogram histogram;
  glifon::SpoolFile spool;
  spool.adopt(std::tmpfile());
  for (auto _ : state) {
    std::rewind(source.file);
    glifon::InputChannel in;
    in.openStream(source.file, "bench");
    // The same spool file each round, written again from its first byte.
    std::rewind(spool.file());
    spool.adopt(spool.file());
    glifon::SpoolCopy copy(spool);
    glifon::InputReplay replay;
    glifon::TextSource& from =
        readAgain && replay.begin(in, spool, settings, false, 0)
            ? static_cast<glifon::TextSource&>(replay)
            : copy;
    glifon::resetHistogram(histogram);
    if (perByte) {
      perByteSpoolPass(in, spool, histogram);
    } else {
      from.firstPass(in, settings, histogram, nullptr);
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
const std::string& quotedPrintableText() {
  static const std::string text = glifon_bench::quotedPrintable(benchText());
  return text;
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What the quoted-printable first pass has to do at the least, written plainly: 64 KiB reads,
// "=XX" decoded and "=" before a line end dropped, every decoded upper-half byte counted,
// 64 KiB writes to the spool.
std::int64_t plainQuotedPrintablePass(std::FILE* in, std::FILE* spool) {
  static unsigned char block[64 * 1024 + 3];
  static unsigned char out[64 * 1024 + 3];
  std::int64_t counts[128] = {};
  std::size_t kept = 0;
  for (;;) {
    const std::size_t got = std::fread(block + kept, 1, sizeof block - 3 - kept, in);
    const std::size_t size = kept + got;
    const bool end = got == 0;
    // Short of the end, the last three bytes wait for the next read: an escape may go on there.
    const std::size_t stop = end ? size : (size > 3 ? size - 3 : 0);
    std::size_t i = 0, o = 0;
    while (i < stop) {
      unsigned char c = block[i];
      if (c == '=' && i + 2 < size) {
        const int high = hexDigit(block[i + 1]), low = hexDigit(block[i + 2]);
        if (high >= 0 && low >= 0) {
          c = static_cast<unsigned char>(high * 16 + low);
          i += 3;
        } else if (block[i + 1] == '\n') {
          i += 2;
          continue;
        } else if (block[i + 1] == '\r' && block[i + 2] == '\n') {
          i += 3;
          continue;
        } else {
          ++i;
        }
      } else {
        ++i;
      }
      if (c >= 0x80) ++counts[c - 0x80];
      out[o++] = c;
    }
    std::fwrite(out, 1, o, spool);
    if (end) break;
    kept = size - i;
    std::memmove(block, block + i, kept);
  }
  std::int64_t total = 0;
  for (std::int64_t count : counts) total += count;
  return total;
}

void BM_SpoolPassPerByteBaseline(benchmark::State& state) {
  runSpoolPass(state, lfText(), {}, true, false);
}
void BM_SpoolPass(benchmark::State& state) { runSpoolPass(state, lfText(), {}, false, false); }
void BM_SpoolPassCrLf(benchmark::State& state) {
  runSpoolPass(state, crLfText(), {}, false, false);
}
void BM_QuotedPrintablePlainLoopBaseline(benchmark::State& state) {
  Source source(quotedPrintableText());
  std::FILE* spool = std::tmpfile();
  for (auto _ : state) {
    std::rewind(source.file);
    std::rewind(spool);
    benchmark::DoNotOptimize(plainQuotedPrintablePass(source.file, spool));
  }
  std::fclose(spool);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size));
}
void BM_SpoolPassQuotedPrintable(benchmark::State& state) {
  glifon::SpoolSettings settings;
  settings.qpDecode = true;
  runSpoolPass(state, quotedPrintableText(), settings, false, false);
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
BENCHMARK(BM_QuotedPrintablePlainLoopBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpoolPassQuotedPrintable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPassOfAFileReadAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPassOfAFileReadAgainCrLf)->Unit(benchmark::kMillisecond);

}  // namespace
