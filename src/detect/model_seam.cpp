#include "detect/model_seam.h"

namespace glifon {

std::string_view wholeCharacters(std::string_view sample, std::size_t limit) {
  if (sample.size() < limit || sample.empty()) return sample;
  // Step back to the last byte that is no continuation byte; drop it and what follows when
  // its sequence is longer than what is there.
  std::size_t lead = sample.size();
  for (int k = 0; k < 4 && lead > 0; ++k) {
    --lead;
    const unsigned char b = static_cast<unsigned char>(sample[lead]);
    if ((b & 0xC0) != 0x80) {
      const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (sample.size() - lead < length) return sample.substr(0, lead);
      return sample;
    }
  }
  return sample;
}

std::string_view rankedWindow(std::string_view sample, std::size_t limit) {
  if (sample.size() <= limit) return sample;
  std::string_view window = modelSample(sample, limit);
  // End it after an ASCII byte, which is a character of its own under every reading, so
  // that no layer of a UTF-8 reading is left with a sequence cut short.
  const std::size_t keep = window.size() > kModelWindowSlack ? window.size() - kModelWindowSlack : 0;
  for (std::size_t end = window.size(); end > keep; --end) {
    if (static_cast<unsigned char>(window[end - 1]) < 0x80) return window.substr(0, end);
  }
  return window;
}

ModelRanking ModelDetector::rank(const TextEvidence& text, bool bestOnly) const {
  ModelOptions options;
  options.bestOnly = bestOnly;
  return rankReadings(rankedWindow(wholeCharacters(text.sample, sampleSize()), kModelSampleLimit),
                      options);
}

Detection ModelDetector::detect(const TextEvidence& text, const DetectSettings&) const {
  const ModelRanking ranking = rank(text);
  Detection detection;
  std::int16_t rating = 0;
  for (const Reading& reading : ranking.readings) {
    Decode decode;
    if (reading.kind != ReadingKind::kCatalogue || !parseDecodeName(reading.decodeName, &decode))
      continue;
    detection.ranked.push_back({decode, rating});
    if (rating > -32000) --rating;
  }
  return detection;
}

const ModelDetector& modelDetector() {
  static const ModelDetector detector;
  return detector;
}

}  // namespace glifon
