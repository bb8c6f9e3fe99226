#ifndef GLIFON_IO_UTF8_CYRILLIC_RUN_H_
#define GLIFON_IO_UTF8_CYRILLIC_RUN_H_

// Reading UTF-8 Russian text into an 8-bit page with the vector unit: the runs of ASCII and of
// the two-byte characters U+0400..U+047F (the Cyrillic block's first half: the Russian
// letters, Ё and ё, the Ukrainian and Belarusian ones), which is nearly all of such a text.
//
// On x86-64 processors with AVX2 the run is read 32 bytes a step, at a fixed stride (a
// character whose lead ends a step is read in that step, its continuation dropped from the
// next), two steps a round. A round of ASCII is copied. In any other step every byte of the
// upper half must be D0 or D1 followed by a continuation byte, or that continuation byte.
// A step of ASCII and А..я alone checks and looks its letters up in one go, in the 64
// entries of А..я (or, for a page whose А..п and р..я are each a run of bytes, by adding
// the run's first byte); a step with another character of the block is read again with all
// 128 entries. A shuffle chosen by the mask of the continuation bytes then packs out the
// second byte of every character. The run ends before the first step that holds anything
// else (another character, a character the page lacks, an invalid sequence), which is left
// to the caller; elsewhere the run is empty. The UTF-8 census measures the same runs without
// a table.

#include <array>
#include <cstddef>
#include <cstdint>

namespace glifon {

// The page's byte of U+0400 + i at i, 0 where the page lacks that character.
using CyrillicBlockBytes = std::array<unsigned char, 128>;

// A page's bytes of the block as the runs read them, made once for the page.
struct CyrillicRunTable {
  // From U+0410 on, U+0400..U+040F at the end: А..я, most of a Russian text, are the first 64.
  std::array<unsigned char, 128> fromA{};
  // Whether the bytes of А..п and those of р..я are each a run of bytes one after another (as
  // in cp866, Windows-1251 and ISO 8859-5): a letter's byte is then its place in the run plus
  // the run's first byte, and no table is looked at.
  bool lettersInTwoRuns = false;
  // For letters in two runs: at 1 what the index of a letter after D0 adds to make its byte,
  // at 2 the same after D1.
  std::array<unsigned char, 16> runStarts{};
};

CyrillicRunTable cyrillicRunTable(const CyrillicBlockBytes& bytes);

// Reads a run from the start of the size bytes at from, a character boundary, writes the
// page's bytes for it at *to and moves *to past them; returns the length of the run, which
// ends on a character boundary. *to needs room for the run's length and 32 bytes more. Adds
// the number of LFs in the run to *lineFeeds unless that is null.
std::size_t readCyrillicRun(const CyrillicRunTable& table, const unsigned char* from,
                            std::size_t size, unsigned char** to,
                            std::uint64_t* lineFeeds = nullptr);

// The same run, only measured: returns its length and adds the number of its two-byte
// characters (all of them in U+0400..U+047F) to *characters. Needs no table: every character
// of the block counts.
std::size_t measureCyrillicRun(const unsigned char* from, std::size_t size,
                               std::uint64_t* characters);

// Whether readCyrillicRun reads anything on this processor.
bool cyrillicRunsAreVectorised();

}  // namespace glifon

#endif  // GLIFON_IO_UTF8_CYRILLIC_RUN_H_
