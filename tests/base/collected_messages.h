#ifndef GLIFON_TESTS_BASE_COLLECTED_MESSAGES_H_
#define GLIFON_TESTS_BASE_COLLECTED_MESSAGES_H_

#include <string>

#include "base/messages.h"

namespace glifon {

// The lines a run shows the user that are no failure, kept for the test to compare.
class CollectedMessages final : public Messages {
 public:
  void write(const std::string& text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace glifon

#endif  // GLIFON_TESTS_BASE_COLLECTED_MESSAGES_H_
