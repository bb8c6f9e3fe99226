#ifndef GLIFON_DETECT_DETECTOR_H_
#define GLIFON_DETECT_DETECTOR_H_

// The seam between the run and the ways of telling the input's code page. A detector gets
// what the first pass learnt of the text and the detection settings, and returns the
// candidate decodes ranked, best first, as values. It changes neither.
//
// What the first pass learns for every detector: the count of every upper-half byte. A
// detector that needs to see the text itself asks for a sample (sampleSize): the first pass
// then keeps that many bytes of the start of the text as the output passes will see it
// (after quoted-printable decoding and the line-end rule). The default detector asks for
// none, so the first pass keeps none and costs what it did.
//
// A new detector is one new file implementing Detector, and its choice in the run order.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "detect/decode.h"
#include "detect/histogram.h"

namespace glifon {

struct DetectSettings {
  int triedCount = 5;  // code pages of "dkwim" tried: 5, or 3 without iso8859-5 and mac
  // Only the decodes that share the best rating, which is all the run writes; else every
  // candidate.
  bool bestRatingOnly = false;
};

struct RankedDecode {
  Decode decode;
  std::int16_t rating = 0;  // higher is better; the scale is the detector's own
};

struct Detection {
  std::vector<RankedDecode> ranked;  // best first
};

// What the first pass hands a detector.
struct TextEvidence {
  const Histogram& histogram;
  std::string_view sample;  // the start of the text, at most sampleSize() bytes
};

class Detector {
 public:
  virtual ~Detector() = default;
  // The bytes of the text's start the detector wants to see; 0: none.
  virtual std::size_t sampleSize() const { return 0; }
  // The ranked decodes of a text that holds at least one upper-half byte.
  virtual Detection detect(const TextEvidence& text, const DetectSettings& settings) const = 0;
};

// The program's detector: every chain of up to three pair conversions and the special tables,
// rated by the fifteen most frequent upper-half bytes against Russian letter frequencies
// (rating.h), in ranking order.
Detection detectByLetterFrequency(const Histogram& histogram, const DetectSettings& settings);

const Detector& letterFrequencyDetector();

// A sample of the start of the text, filled by the first pass up to a limit.
class TextSample {
 public:
  explicit TextSample(std::size_t limit = 0) : limit_(limit) { bytes_.reserve(limit); }
  bool wanted() const { return bytes_.size() < limit_; }
  void add(const unsigned char* data, std::size_t count) {
    const std::size_t room = limit_ - bytes_.size();
    bytes_.insert(bytes_.end(), data, data + (count < room ? count : room));
  }
  // Empty again, wanting its whole limit.
  void clear() { bytes_.clear(); }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  std::size_t limit_;
  std::vector<unsigned char> bytes_;
};

}  // namespace glifon

#endif  // GLIFON_DETECT_DETECTOR_H_
