#ifndef GLIFON_CLI_OPTIONS_H_
#define GLIFON_CLI_OPTIONS_H_

#include <array>
#include <cstdint>
#include <optional>

namespace glifon {

// Replacement for every byte value 0..255, read from a transfile.
using TranslationMap = std::array<unsigned char, 256>;

// inputCode value that asks for the input code page to be detected.
constexpr std::uint8_t kDetectInput = 255;

// The run's settings, all taken from the command line.
struct Options {
  int triedCount = 5;                    // code pages of "dkwim" that detection tries: 5 or 3
  std::uint8_t inputCode = kDetectInput;  // 0..4, or kDetectInput
  std::uint8_t outputCode = 0;           // 0..4
  bool qpDecode = false;
  unsigned char qpChar = '=';
  bool allDecodes = false;
  bool useClipboard = false;
  const char* inputPath = nullptr;   // none: standard input (points into argv)
  const char* outputPath = nullptr;  // none: standard output (points into argv)
  std::optional<TranslationMap> translationMap;  // set: translate instead of detecting
};

}  // namespace glifon

#endif  // GLIFON_CLI_OPTIONS_H_
