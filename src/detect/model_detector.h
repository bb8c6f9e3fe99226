#ifndef GLIFON_DETECT_MODEL_DETECTOR_H_
#define GLIFON_DETECT_MODEL_DETECTOR_H_

// The second detector: it ranks candidate readings of a text by how Russian they look under
// a letter-pair model (model_tables.h), with the case of each letter as a feature of its own.
//
// A reading is one explanation of how the bytes came to be:
//   - "ascii": the text has no upper-half byte, so every reading gives it unchanged;
//   - a standard page read directly ("windows-1251", "maccyrillic", ...);
//   - a decode of the catalogue (decode_catalogue.h): its chain of the program's own tables
//     into cp866, the result read as IBM866, named as the report line names it
//     ("koi8->cp866, cp1251->cp866");
//   - a real chain of wrong re-codings through the standard tables: a text in page p read as
//     page q and saved in page s, up to three times ("koi8-r read as windows-1251", or
//     "koi8-r read as windows-1251 saved as ibm866" where s is not the original page); a byte
//     that the target page lacks passes through unchanged, as with iconv -c. A chain whose
//     undoing sends two different bytes of the sample to one character is no candidate: the
//     undoing of the chain that made a text gives each of its characters back, so it keeps
//     the text's bytes apart. Nor is a chain one of whose steps never writes a byte that the
//     sample (undone so far) holds: that step did not make the text;
//   - UTF-8 as it is ("utf-8");
//   - UTF-8 mojibake: UTF-8 read as an 8-bit page and saved again as UTF-8, once or twice
//     ("utf-8 read as windows-1251", "utf-8 read as latin-1 read as windows-1251"), and an 8-bit
//     text read as Latin-1 / Windows-1252 and saved as UTF-8 ("windows-1251 read as latin-1").
// Each wrong step costs kModelStepCost, so a short text prefers the simpler explanation.
//
// The ranking reads a bounded sample of the input (modelSample). The 8-bit readings are maps
// of the 128 upper-half bytes. A cheap rating of every map (the single-class log-probability
// of the character each upper-half byte of the sample becomes, weighted by the byte's count,
// less the reading's cost) keeps a shortlist of the kModelFinalists best maps that give the
// sample different texts (told apart by a 64-bit hash of the characters of the bytes it
// holds); of maps giving the same text the simplest is kept. These get the full score. The
// rating takes the sample's bytes most frequent first and gives a map up as soon as the bytes
// still to come, each read as the likeliest character it could become, could not lift it into
// the shortlist, so the shortlist is the one a full rating of every map makes. Real chains of
// three steps are not cut short: a chain that differs from a simpler reading in one capital
// letter only is the case they are there for. When only the best reading is wanted, a finalist
// is scored in full only when it could come near the best one; the best reading, its score and
// its confidence stay those of the full ranking.
//
// The confidence of a reading is its share of the probability of all scored readings (a
// softmax of the scores divided by kModelConfidenceScale: the model's scores are sharper than
// its odds of being right, so a reading only a few units ahead is not yet sure), times how
// well the best reading fits Russian or Latin text at all (its mean log-likelihood per
// character against the range kModelFitFloor..kModelFitFull). With the scale at 4, held-out
// text gets the low-confidence flag on about one right answer in a hundred and on about half
// of the wrong ones (bench/accuracy/run prints the shares).
// A result whose best confidence is below kModelLowConfidence is reported as low confidence.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/code_tables.h"
#include "tables/standard_tables.h"

namespace glifon {

// The sample read from a larger input: enough for the accuracy to level off (bench/accuracy).
constexpr std::size_t kModelSampleLimit = 4 * 1024;
constexpr std::size_t kModelFinalists = 128;
constexpr double kModelStepCost = 4.0;
constexpr double kModelLowConfidence = 0.5;
constexpr double kModelConfidenceScale = 4.0;
constexpr double kModelFitFloor = -6.0;
constexpr double kModelFitFull = -3.6;
// With only the best reading wanted, a reading this many softmax units (times the scale)
// below the best is negligible for its confidence (model_detector.cpp says why).
constexpr double kModelNegligibleGap = 50.0;

enum class ReadingKind { kAscii, kPage, kCatalogue, kPageChain, kUtf8, kUtf8Mojibake };

struct Reading {
  ReadingKind kind = ReadingKind::kAscii;
  std::string name;  // as the report line gives it
  int steps = 0;     // the wrong re-codings it undoes
  double cost = 0;
  double logLikelihood = 0;  // of the sample under the model
  double score = 0;          // logLikelihood - cost
  double confidence = 0;     // 0..1

  // kPage, kCatalogue, kPageChain: the character of each byte 0x80 + k.
  std::array<char32_t, 128> upperHalf{};
  // kCatalogue: the decode's name in the catalogue ("kdwd") and its map into cp866.
  std::string decodeName;
  HighMap cp866Map{};

  // kUtf8, kUtf8Mojibake: the 8-bit page the text was first in (none: UTF-8) and the pages it
  // was wrongly read as, the first wrong reading first; each wrong reading was saved as UTF-8.
  // A Latin-1 layer is windows1252 here (read as Latin-1 where Windows-1252 lacks a byte).
  std::optional<StandardPage> original;
  std::vector<StandardPage> layers;
};

struct ModelOptions {
  std::size_t sampleLimit = kModelSampleLimit;
  // How many distinct 8-bit maps the letter-pair model scores; 0 scores every one of them.
  std::size_t finalists = kModelFinalists;
  bool catalogue = true;  // the catalogue's decodes are candidates
  // Give up rating a map once it cannot reach the shortlist; false rates every map in full
  // (the plain path the tests check the bounded one against).
  bool prune = true;
  double stepCost = kModelStepCost;
  // The softmax of the confidence takes the scores divided by this.
  double confidenceScale = kModelConfidenceScale;
  // Only the best reading is wanted: the ranking holds it alone, with the score and the
  // confidence a full ranking gives it, and the finalists that cannot change either are not
  // scored in full.
  bool bestOnly = false;
  // With bestOnly, the readings further below the best than this (in softmax units, times
  // the scale) are left out of its confidence; 0 leaves out all but the ones within 1 of it,
  // the sharpest check of the bounds that tell them apart (the best reading and its score
  // stay those of the full ranking whatever the gap).
  double negligibleGap = kModelNegligibleGap;
};

struct ModelRanking {
  std::vector<Reading> readings;  // best first; no two give the same text of the sample
  std::size_t sampleSize = 0;
  const Reading& best() const { return readings.front(); }
  bool lowConfidence() const { return readings.front().confidence < kModelLowConfidence; }
};

// The part of the input the ranking reads: its first `limit` bytes, or, when they have no
// upper-half byte, `limit` bytes from shortly before the first one; never ending inside a
// UTF-8 sequence that the input completes.
std::string_view modelSample(std::string_view input, std::size_t limit);

// Every candidate reading of the input, ranked. Never empty.
ModelRanking rankReadings(std::string_view input, const ModelOptions& options = {});

// The text a reading gives for the whole input (or any part of it that starts at a character
// boundary). A character a re-coding cannot undo becomes U+FFFD.
std::u32string readingText(const Reading& reading, std::string_view input);
std::string readingUtf8(const Reading& reading, std::string_view input);

// The model's log-likelihood of a text, character by character (the plain reference the fast
// 8-bit path is checked against), and its character count.
struct ModelFit {
  double logLikelihood = 0;
  std::size_t characters = 0;
};
ModelFit scoreText(const std::u32string& text);

}  // namespace glifon

#endif  // GLIFON_DETECT_MODEL_DETECTOR_H_
