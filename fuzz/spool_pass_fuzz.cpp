// The first pass over arbitrary bytes — line ends, quoted-printable escapes and the counts —
// checked against the byte-at-a-time model, through both kinds of input channel: a stream
// read a buffer at a time (with the text placed so that it crosses a refill), and a text in
// memory read in place as the clipboard's is.
//
// Input: a flags byte, the special character, a placement byte, then the text.
//   flags bit 0: line ends are kept (clipboard mode); bit 1: decode quoted-printable;
//   bit 2: read the text in place; bits 3 and 4 both: start the text just before a refill
//   (64 KiB of plain bytes in front of it make such runs slow, so they are kept the fewer).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "detect/histogram.h"
#include "fuzz_support.h"
#include "io/byte_channel.h"
#include "run/passes.h"
#include "io/spool_file.h"

namespace {

std::string spoolContents(glifon::SpoolFile& spool) {
  spool.rewind();
  std::string text;
  const unsigned char* data = nullptr;
  while (std::size_t count = spool.readBlock(&data)) {
    text.append(reinterpret_cast<const char*>(data), count);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  fuzz::prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  glifon::SpoolSettings settings;
  settings.normaliseLineEnds = (flags & 1) == 0;
  settings.qpDecode = (flags & 2) != 0;
  settings.qpChar = data[1];
  const bool inPlace = (flags & 4) != 0;
  // A run of plain bytes before the text, so that its first bytes straddle a refill.
  const std::size_t padding =
      (flags & 0x18) == 0x18 ? glifon::kChannelBufferSize - data[2] % 8 : data[2] % 4;
  std::string input(padding, 'a');
  input.append(reinterpret_cast<const char*>(data + 3), size - 3);
  const fuzz::SpoolModel model =
      fuzz::modelSpoolPass(input, settings.normaliseLineEnds, settings.qpDecode, settings.qpChar);

  glifon::InputChannel channel;
  std::vector<unsigned char> text(input.begin(), input.end());
  std::FILE* stream = nullptr;
  if (inPlace) {
    channel.openText(text.data(), text.size());
  } else {
    stream = std::tmpfile();
    FUZZ_CHECK(stream != nullptr);
    FUZZ_CHECK(std::fwrite(input.data(), 1, input.size(), stream) == input.size());
    std::rewind(stream);
    channel.openStream(stream, "input");
  }
  glifon::SpoolFile spool;
  spool.adopt(std::tmpfile());
  FUZZ_CHECK(spool.file() != nullptr);
  glifon::Histogram histogram;
  glifon::resetHistogram(histogram);
  glifon::spoolPass(channel, spool, histogram, settings);
  if (stream != nullptr) std::fclose(stream);

  FUZZ_CHECK(spoolContents(spool) == model.spooled);
  for (int k = 0; k < 128; ++k) {
    FUZZ_CHECK(histogram.records[k].byte == 0x80 + k);
    FUZZ_CHECK(histogram.records[k].count == model.counts[k]);
  }
  return 0;
}
