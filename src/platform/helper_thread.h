#ifndef GLIFON_PLATFORM_HELPER_THREAD_H_
#define GLIFON_PLATFORM_HELPER_THREAD_H_

// Work beside the run on a thread of its own, where the build has threads (POSIX); the other
// builds have none, and the caller does the work itself.
//
// A helper runs one function to its end, with every signal blocked (interrupts reach the
// run's own thread, and its handlers), and is joined before its work's data goes. The caller and a helper hand
// work over through HandOvers: a count that post raises and wait lowers, waiting while it is
// 0. A short wait is spent spinning, a longer one asleep.

#include <memory>

namespace glifon {

class HandOver {
 public:
  explicit HandOver(int count = 0);
  ~HandOver();
  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  void post();
  void wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One short wait in a loop that waits for another thread to get on: round is the number of
// such waits before in the loop; the first ones spin, later ones give the processor away.
void waitBriefly(unsigned round);

class HelperThread {
 public:
  HelperThread();
  ~HelperThread();  // joins a helper still running
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs work(context) on a new thread; false, with nothing started, when the build has no
  // threads or the system gives none.
  bool start(void (*work)(void*), void* context);
  // Waits for the work to end; nothing when none was started.
  void join();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace glifon

#endif  // GLIFON_PLATFORM_HELPER_THREAD_H_
