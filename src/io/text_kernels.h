#ifndef GLIFON_IO_TEXT_KERNELS_H_
#define GLIFON_IO_TEXT_KERNELS_H_

// The inner loops of the passes, over a block of text in memory. Each has a plain
// version; on x86-64 processors with the vector instructions for it a vector version is
// chosen at the first call, and the two give the same bytes.

#include <cstddef>
#include <cstdint>

namespace glifon {

// The first c in [from, end), or end.
unsigned char* findByte(unsigned char* from, unsigned char* end, unsigned char c);

// Bytes below 0x80 that a table maps to another byte, as a stretch that moves by one
// distance: map[b] == b + shift (modulo 256) for first <= b <= last.
struct LowRun {
  unsigned char first;
  unsigned char last;
  unsigned char shift;
};
// At most this many stretches are listed.
constexpr int kMaxLowRuns = 8;

// A full byte table for an output pass.
struct ByteTable {
  unsigned char map[256];
  bool lowHalfUnchanged;  // map[b] == b for every b below 0x80 (every decode keeps ASCII)
  // map[b] == b for every b (text read as characters: the conversion after the table does
  // the work), so translating is copying.
  bool identity = false;
  // The bytes below 0x80 that the table changes, as stretches (a transfile that swaps two
  // Latin letters has two of one byte, one that changes their case two of 26), when they are
  // few enough to be put in one after another once the upper half is translated, so that such
  // a table costs little more than a decode's; lowRunCount is above kMaxLowRuns otherwise,
  // and until fillLowHalfFlag has looked.
  int lowRunCount = kMaxLowRuns + 1;
  LowRun lowRuns[kMaxLowRuns] = {};
};

// Sets lowHalfUnchanged, identity and the low stretches from the map.
void fillLowHalfFlag(ByteTable& table);

// to[i] = table.map[from[i]] for count bytes; from and to may be the same memory.
void translateBytes(const ByteTable& table, const unsigned char* from, std::size_t count,
                    unsigned char* to);

// The line-end rule over [from, end), rewritten in place, with no CR open before from.
// Within the text it comes to this: a run of CRs followed by an LF is dropped (so CR LF, and
// CR CR LF, become one LF), a run followed by any other byte becomes one LF per CR (so CR CR
// x keeps its blank line). A run of CRs at the very end is dropped and left open: *openCrs
// is set to its length, and what follows it decides. Returns the end of the rewritten text.
unsigned char* compactLineEnds(unsigned char* from, unsigned char* end, std::uint64_t* openCrs);

// compactLineEnds over [from, end), then translateBytes of the text into to, which has room
// for end - from + 32 bytes (the vector version may write past the end of the text; it
// leaves the input as it is, the plain one rewrites it). Returns the end of the text in to.
unsigned char* compactAndTranslate(const ByteTable& table, unsigned char* from, unsigned char* end,
                                   unsigned char* to, std::uint64_t* openCrs);

// The fingerprint of a block of input: 64 bits that depend on every byte, its place and the
// length, so that a block read again can be told from the same block changed.
std::uint64_t blockFingerprint(const unsigned char* data, std::size_t count);

// The plain versions, for cross-checking the vector ones.
std::uint64_t blockFingerprintPlain(const unsigned char* data, std::size_t count);
void translateBytesPlain(const ByteTable& table, const unsigned char* from, std::size_t count,
                         unsigned char* to);
unsigned char* compactLineEndsPlain(unsigned char* from, unsigned char* end,
                                    std::uint64_t* openCrs);
unsigned char* compactAndTranslatePlain(const ByteTable& table, unsigned char* from,
                                        unsigned char* end, unsigned char* to,
                                        std::uint64_t* openCrs);

}  // namespace glifon

#endif  // GLIFON_IO_TEXT_KERNELS_H_
