#include "io/stream_sink.h"

#include <cerrno>
#include <string>

#include "base/failure.h"
#include "platform/test_seam.h"

namespace glifon {

StreamSink::StreamSink(std::FILE* stream, const char* name) : stream_(stream), name_(name) {
  // Every byte comes through the output channel's own buffer; a second buffer in the stream
  // would only copy each block once more and split it into two writes.
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

StreamSink::~StreamSink() {
  if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
}

void StreamSink::failWrite() {
  const int error = errno;
  fail((name_ != nullptr ? std::string("Error writing output file ") + name_
                         : std::string("Error writing standard output")) +
       "\n" + errorLine(error));
}

void StreamSink::write(const unsigned char* data, std::size_t count) {
  if (halfway_ > written_ && count >= halfway_ - written_) {
    const std::size_t first = static_cast<std::size_t>(halfway_ - written_);
    if (first > 0 && std::fwrite(data, 1, first, stream_) != first) failWrite();
    written_ += first;
    data += first;
    count -= first;
    halfway_ = 0;
    reachSeamPoint(SeamPoint::kHalfOutputWritten);
  }
  if (count > 0 && std::fwrite(data, 1, count, stream_) != count) failWrite();
  written_ += count;
}

void StreamSink::finish() {
  if (stream_ == nullptr) return;
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) failWrite();
  if (stream_ != stdout) {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) failWrite();
  }
}

}  // namespace glifon
