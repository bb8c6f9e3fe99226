#ifndef GLIFON_IO_BYTE_COUNT_H_
#define GLIFON_IO_BYTE_COUNT_H_

// Counting one byte value in a block: the line ends of text passed on, for where a warning
// points. On x86-64 processors with AVX2, 32 bytes a step; elsewhere eight at a time in a word.

#include <cstddef>
#include <cstdint>

namespace glifon {

std::uint64_t countByte(const unsigned char* data, std::size_t size, unsigned char c);

// The plain version, one byte at a time, for cross-checking.
std::uint64_t countBytePlain(const unsigned char* data, std::size_t size, unsigned char c);

}  // namespace glifon

#endif  // GLIFON_IO_BYTE_COUNT_H_
