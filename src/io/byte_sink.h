#ifndef GLIFON_IO_BYTE_SINK_H_
#define GLIFON_IO_BYTE_SINK_H_

// Where the converted text goes: a stream or file (stream_sink.h), memory (memory_sink.h),
// the clipboard (clipboard/clipboard_channel.h). The output channel buffers the text and
// hands it to its sink a block at a time, in order; a sink may take any number of bytes, so
// a text may come out longer than it went in. A new output form is a new sink, and its
// choice where the run opens the output (run/run.cpp).

#include <cstddef>

namespace glifon {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // The next count bytes of the text. A failure is thrown (base/failure.h).
  virtual void write(const unsigned char* data, std::size_t count) = 0;
  // The text is complete: whatever the sink still holds is handed on and checked.
  virtual void finish() {}
  // Whether write() copies every byte it is given somewhere of its own before it returns
  // (a conversion does): a buffer in front of it then only adds a copy.
  virtual bool copiesWhatItIsGiven() const { return false; }
};

}  // namespace glifon

#endif  // GLIFON_IO_BYTE_SINK_H_
