// quote_printable: standard input to standard output through the micro-benchmarks' own
// quoted-printable encoder (bench_text.h), so that bench/run-bench can check it against
// Python's quopri on the same text.

#include <cstdio>
#include <string>

#include "bench_text.h"

int main() {
  std::string text;
  char block[64 * 1024];
  while (std::size_t got = std::fread(block, 1, sizeof block, stdin)) text.append(block, got);
  if (std::ferror(stdin)) {
    std::perror("quote_printable: standard input");
    return 1;
  }
  const std::string out = glifon_bench::quotedPrintable(text);
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::perror("quote_printable: standard output");
    return 1;
  }
  return 0;
}
