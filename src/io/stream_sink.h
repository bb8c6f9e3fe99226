#ifndef GLIFON_IO_STREAM_SINK_H_
#define GLIFON_IO_STREAM_SINK_H_

// The text written to a stream: standard output or an output file. Every block is written
// as it comes and checked; a write error fails with "Error writing output file %s" (or
// "Error writing standard output") and the system's error line.

#include <cstdint>
#include <cstdio>

#include "io/byte_sink.h"

namespace glifon {

class StreamSink final : public ByteSink {
 public:
  // name is the path for messages, or null for standard output.
  StreamSink(std::FILE* stream, const char* name);
  StreamSink(const StreamSink&) = delete;
  StreamSink& operator=(const StreamSink&) = delete;
  // A named file not finished (the run failed) is closed without a word.
  ~StreamSink() override;

  void write(const unsigned char* data, std::size_t count) override;
  // Flushes and checks the stream; a named file is closed, standard output only flushed.
  void finish() override;

  // Test builds: the stream passes the named seam point once this many bytes are written
  // (see platform/test_seam.h); 0: never.
  void markHalfway(std::uint64_t bytes) { halfway_ = bytes; }

 private:
  [[noreturn]] void failWrite();

  std::FILE* stream_;
  const char* name_;
  std::uint64_t written_ = 0;
  std::uint64_t halfway_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_IO_STREAM_SINK_H_
