#include "run/passes.h"

#include <algorithm>

#include "transform/quoted_printable.h"
#include "transform/transfile.h"

namespace glifon {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;

// Writes the spool through a full 256-entry byte table, a block at a time.
void writeThroughTable(SpoolFile& spool, const unsigned char (&table)[256],
                       OutputChannel& output) {
  spool.rewind();
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) {
    while (count > 0) {
      unsigned char* to = output.reserve();
      std::size_t step = std::min(count, static_cast<std::size_t>(output.bufferEnd() - to));
      for (std::size_t i = 0; i < step; ++i) to[i] = table[data[i]];
      output.commit(to + step);
      data += step;
      count -= step;
    }
  }
}

}  // namespace

SpoolSettings spoolSettingsFor(const Options& options) {
  SpoolSettings settings;
  settings.normaliseLineEnds = !options.useClipboard;
  settings.qpDecode = options.qpDecode;
  settings.qpChar = options.qpChar;
  return settings;
}

void spoolPass(InputChannel& in, SpoolFile& spool, Histogram& histogram,
               const SpoolSettings& settings) {
  QpState qp;
  int previous = 0;
  for (;;) {
    int c = in.readByte();
    if (settings.normaliseLineEnds) {
      if (c == kCr) {
        previous = kCr;
        continue;
      }
      // A CR not followed by LF still ends its line, also at the very end of the input.
      if (previous == kCr && c != kLf) spool.put(kLf);
    }
    if (c < 0) break;
    if (settings.qpDecode && c == settings.qpChar) {
      const int answer = decodeQpEscape(in, settings.qpChar, qp);
      if (answer == kQpNoByte) {
        previous = c;
        continue;
      }
      c = answer;
    }
    spool.put(c);
    if (c >= 0x80) countByte(histogram, c);
    previous = c;
  }
  spool.finishWriting();
}

void outputPass(SpoolFile& spool, const HighMap& decode, const HighMap& out,
                OutputChannel& output) {
  unsigned char table[256];
  for (int b = 0; b < 256; ++b) {
    int m = b;
    if (m >= 0x80) m = highMapAt(decode, m);
    if (m >= 0x80) m = highMapAt(out, m);
    table[b] = static_cast<unsigned char>(m);
  }
  writeThroughTable(spool, table, output);
}

void translatePass(SpoolFile& spool, const TranslationMap& map, OutputChannel& output) {
  unsigned char table[256];
  for (int b = 0; b < 256; ++b) table[b] = translateByte(map, b);
  writeThroughTable(spool, table, output);
}

}  // namespace glifon
