#ifndef GLIFON_DETECT_MODEL_SEAM_H_
#define GLIFON_DETECT_MODEL_SEAM_H_

// The second detector (model_detector.h) behind the detector seam (detector.h). It asks the
// first pass for the start of the text (kModelSeamSample bytes, enough for the ranking's own
// window, which begins shortly before the first upper-half byte) and ranks its readings; it
// never reads the input a second time itself.
//
// Its answers are readings, not decodes: the run asks rank() for them. detect() serves the
// seam's callers that know only decodes: the catalogue decodes among the readings, best first.

#include <cstddef>
#include <string_view>

#include "detect/detector.h"
#include "detect/model_detector.h"

namespace glifon {

constexpr std::size_t kModelSeamSample = 64 * 1024;
// Where the upper-half bytes start later in the text, a sample of as many bytes from this
// many before the first one (TextSample's lead) is what the ranking's own window begins with.
constexpr std::size_t kModelSeamLead = kModelSampleLimit / 8;

class ModelDetector final : public Detector {
 public:
  std::size_t sampleSize() const override { return kModelSeamSample; }
  Detection detect(const TextEvidence& text, const DetectSettings& settings) const override;
  // The ranked readings of the text the evidence is the start of; with bestOnly the best
  // alone (ModelOptions::bestOnly).
  ModelRanking rank(const TextEvidence& text, bool bestOnly = false) const;
};

const ModelDetector& modelDetector();

// The sample the ranking reads when it is the start of a longer text: a UTF-8 sequence that
// the full sample cuts at its end is left out, as the text goes on after it.
std::string_view wholeCharacters(std::string_view sample, std::size_t limit);

// The part of the sample the ranking reads (modelSample's window of limit bytes), ended after
// its last ASCII byte when one is among its last kModelWindowSlack bytes: the ranking then
// reads a text whose every layer ends whole.
constexpr std::size_t kModelWindowSlack = 512;
std::string_view rankedWindow(std::string_view sample, std::size_t limit);

}  // namespace glifon

#endif  // GLIFON_DETECT_MODEL_SEAM_H_
