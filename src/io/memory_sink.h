#ifndef GLIFON_IO_MEMORY_SINK_H_
#define GLIFON_IO_MEMORY_SINK_H_

// The text in memory: collected, growing as it comes, or written into memory of a fixed size.

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "io/byte_sink.h"

namespace glifon {

class MemorySink final : public ByteSink {
 public:
  void write(const unsigned char* data, std::size_t count) override {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  std::vector<unsigned char>& bytes() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// The text written into memory the caller gives, of a fixed size. A text longer than the
// memory is a fault of the caller's and fails rather than go past its end.
class ArraySink final : public ByteSink {
 public:
  ArraySink(unsigned char* memory, std::size_t capacity) : memory_(memory), capacity_(capacity) {}
  void write(const unsigned char* data, std::size_t count) override {
    if (count > capacity_ - length_) throw std::length_error("text longer than its memory");
    std::memcpy(memory_ + length_, data, count);
    length_ += count;
  }
  std::size_t length() const { return length_; }

 private:
  unsigned char* memory_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_IO_MEMORY_SINK_H_
