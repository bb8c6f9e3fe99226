#ifndef GLIFON_IO_BUFFERED_COPY_H_
#define GLIFON_IO_BUFFERED_COPY_H_

#include <cstddef>
#include <cstring>

namespace glifon {

// Copies count bytes into the buffer that runs from pos to end, calling flush() whenever it
// is full; flush() writes the buffer out and puts pos back at its start.
template <class Flush>
void copyBuffered(const unsigned char* data, std::size_t count, unsigned char*& pos,
                  unsigned char* const& end, Flush flush) {
  while (count > 0) {
    if (pos == end) flush();
    const std::size_t room = static_cast<std::size_t>(end - pos);
    const std::size_t step = count < room ? count : room;
    std::memcpy(pos, data, step);
    pos += step;
    data += step;
    count -= step;
  }
}

}  // namespace glifon

#endif  // GLIFON_IO_BUFFERED_COPY_H_
