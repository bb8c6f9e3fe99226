#include "detect/decode_catalogue.h"
#include "detect/detector.h"
#include "detect/rating.h"

namespace glifon {
namespace {

class LetterFrequencyDetector final : public Detector {
 public:
  Detection detect(const TextEvidence& text, const DetectSettings& settings) const override {
    return detectByLetterFrequency(text.histogram, settings);
  }
};

// The catalogues of the two page counts the command line gives, built once per process: a
// run over many files detects once per file. Null for any other count.
const DecodeCatalogue* builtCatalogue(int triedCount) {
  if (triedCount == 3) {
    static const DecodeCatalogue three = buildDecodeCatalogue(3);
    return &three;
  }
  if (triedCount == 5) {
    static const DecodeCatalogue five = buildDecodeCatalogue(5);
    return &five;
  }
  return nullptr;
}

}  // namespace

Detection detectByLetterFrequency(const Histogram& histogram, const DetectSettings& settings) {
  Detection detection;
  if (settings.bestRatingOnly) {
    // Only the start of the ranking: no catalogue is made.
    for (const BestRated& best : bestRatedDecodes(settings.triedCount, fillTopLetters(histogram)))
      detection.ranked.push_back({best.decode, best.rating});
    return detection;
  }
  // The ranking reorders the entries of a working copy; their maps stay where the built
  // catalogue keeps them.
  DecodeCatalogue other;
  const DecodeCatalogue* built = builtCatalogue(settings.triedCount);
  if (built == nullptr) {
    other = buildDecodeCatalogue(settings.triedCount);
    built = &other;
  }
  DecodeCatalogue catalogue;
  catalogue.triedCount = built->triedCount;
  catalogue.entries = built->entries;
  rankDecodes(catalogue, fillTopLetters(histogram));
  const std::vector<DecodeEntry>& entries = catalogue.entries;
  detection.ranked.reserve(entries.size());
  for (const DecodeEntry& entry : entries) detection.ranked.push_back({entry.decode, entry.rating});
  return detection;
}

const Detector& letterFrequencyDetector() {
  static const LetterFrequencyDetector detector;
  return detector;
}

}  // namespace glifon
