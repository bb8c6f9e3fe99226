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

#include <algorithm>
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

// A sample of the start of the text, filled by the first pass up to a limit. With a lead, a
// text whose first upper-half byte lies past the first half of the limit is sampled from lead
// bytes before that byte instead: until it comes (or the text ends) the sample wants more,
// keeping the start.
class TextSample {
 public:
  explicit TextSample(std::size_t limit = 0, std::size_t lead = 0) : limit_(limit), lead_(lead) {
    bytes_.reserve(limit);
  }
  bool wanted() const { return bytes_.size() < limit_ || (lead_ > 0 && !upperSeen_); }
  void add(const unsigned char* data, std::size_t count) {
    const unsigned char* const end = data + count;
    if (upperSeen_ || lead_ == 0) {
      append(data, end);
      return;
    }
    const unsigned char* const high =
        std::find_if(data, end, [](unsigned char c) { return c >= 0x80; });
    if (high != end && bytes_.size() + static_cast<std::size_t>(high - data) < limit_ / 2) {
      append(data, end);  // the first upper-half byte is early in the start
      upperSeen_ = true;
      return;
    }
    if (high == end) {
      append(data, end);
      keepRecent(data, end);
      return;
    }
    // The start's first half was ASCII: the sample begins again, lead bytes before the byte.
    keepRecent(data, high);
    takeRecent();
    append(high, end);
    upperSeen_ = true;
  }
  // Empty again, wanting its whole limit.
  void clear() {
    bytes_.clear();
    recentCount_ = 0;
    upperSeen_ = false;
  }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

 private:
  void append(const unsigned char* data, const unsigned char* end) {
    const std::size_t room = limit_ - bytes_.size();
    const std::size_t count = static_cast<std::size_t>(end - data);
    bytes_.insert(bytes_.end(), data, data + (count < room ? count : room));
  }
  // The last lead bytes of the text so far, in a ring.
  void keepRecent(const unsigned char* data, const unsigned char* end) {
    if (recent_.size() != lead_) recent_.assign(lead_, 0);
    if (static_cast<std::size_t>(end - data) > lead_) data = end - lead_;
    for (; data < end; ++data) recent_[recentCount_++ % lead_] = *data;
  }
  void takeRecent() {
    const std::size_t kept = recentCount_ < lead_ ? recentCount_ : lead_;
    bytes_.clear();
    for (std::size_t k = recentCount_ - kept; k < recentCount_; ++k)
      bytes_.push_back(recent_[k % lead_]);
  }

  std::size_t limit_;
  std::size_t lead_;
  std::vector<unsigned char> bytes_;
  std::vector<unsigned char> recent_;
  std::size_t recentCount_ = 0;
  bool upperSeen_ = false;
};

}  // namespace glifon

#endif  // GLIFON_DETECT_DETECTOR_H_
