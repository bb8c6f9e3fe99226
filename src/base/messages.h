#ifndef GLIFON_BASE_MESSAGES_H_
#define GLIFON_BASE_MESSAGES_H_

// Where the lines for the user that are no failure go, as they happen: the report line of
// the chosen decode, the place a transfile was looked for. The program writes them to
// standard error at once; a test or another caller collects them.

#include <string>

namespace glifon {

class Messages {
 public:
  // One or more whole lines, line ends included.
  virtual void write(const std::string& text) = 0;
  // A count of work done, shown in place of the previous one where a person watches (a
  // terminal), and nowhere else; no line end. An empty text takes the shown one away.
  virtual void progress(const std::string& text) { (void)text; }

 protected:
  ~Messages() = default;
};

}  // namespace glifon

#endif  // GLIFON_BASE_MESSAGES_H_
