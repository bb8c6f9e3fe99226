#ifndef GLIFON_DETECT_DECODE_H_
#define GLIFON_DETECT_DECODE_H_

// A decode of the input into cp866, as a value: a chain of one to three pair conversions
// between the code pages, or one of the special tables. A pair from->to reads a byte as code
// page `from` and writes the same character in code page `to`; a chain applies its pairs left
// to right, and its last result is read as cp866.
//
// Everything about a decode is a function of the value: its map, its report line, its name.
// Nothing is looked up by name, and nothing is remembered between calls.

#include <array>
#include <cstdint>
#include <string>

#include "tables/code_tables.h"
#include "tables/page_names.h"

namespace glifon {

enum class DecodeKind : std::uint8_t {
  kChain,    // steps[0..stepCount)
  kSpecial,  // SpecialTables[special]
};

struct DecodeStep {
  CodePage from = CodePage::cp866;
  CodePage to = CodePage::cp866;
};

constexpr int kMaxDecodeSteps = 3;

struct Decode {
  DecodeKind kind = DecodeKind::kChain;
  std::uint8_t stepCount = 0;  // a chain's pairs, 1..3
  std::uint8_t special = 0;    // a special decode's table index
  std::array<DecodeStep, kMaxDecodeSteps> steps{};
};

bool operator==(const Decode& a, const Decode& b);
inline bool operator!=(const Decode& a, const Decode& b) { return !(a == b); }

// The one-pair chain that reads the text as a named code page (one of the five own tables).
Decode pageDecode(CodePage input);
// The special decode of a table index.
Decode specialDecode(int index);

// The map of the decode: input byte -> cp866 byte, for the upper half.
HighMap decodeMap(const Decode& decode);

// "input", each step as " from->to," (a special decode as " name,"), then " output page" and
// the line end.
// output is any page: an own one, a standard one or UTF-8, by its report name.
std::string formatReportLine(const Decode& decode, CodePage output);
// The line of a text read as a whole in a page that is no decode into cp866 (UTF-8, or a
// standard page named for the input): "input utf-8, output cp866".
std::string formatReportLine(CodePage input, CodePage output);

// The decode spelt in code page letters, a pair of letters a step ("kd", "kwwd"); a special
// decode is 's'. For tests and diagnostics: nothing parses it back.
std::string decodeName(const Decode& decode);

// The chain a name of letters spells, pair by pair; "s" the first special decode. False for
// anything else (an odd length, an unknown letter, more than three pairs).
bool parseDecodeName(const std::string& name, Decode* decode);

}  // namespace glifon

#endif  // GLIFON_DETECT_DECODE_H_
