#ifndef GLIFON_IO_BYTE_BUFFER_H_
#define GLIFON_IO_BYTE_BUFFER_H_

// The buffers of the channels and the spool: bytes that are not cleared when the buffer is
// made. Every byte is written before it is read, and a short input then touches only the
// start of each buffer instead of clearing (and so faulting in) all of it.

#include <cstddef>
#include <memory>

namespace glifon {

class ByteBuffer {
 public:
  // Room for size bytes of unspecified value; the old bytes are gone.
  void allocate(std::size_t size) {
    if (size != size_ || data_ == nullptr) {
      data_.reset(new unsigned char[size]);
      size_ = size;
    }
  }
  unsigned char* data() { return data_.get(); }
  const unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
};

}  // namespace glifon

#endif  // GLIFON_IO_BYTE_BUFFER_H_
