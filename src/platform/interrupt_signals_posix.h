#ifndef GLIFON_PLATFORM_INTERRUPT_SIGNALS_POSIX_H_
#define GLIFON_PLATFORM_INTERRUPT_SIGNALS_POSIX_H_

// The signals that interrupt a run, and how a handler ends the process by one of them; shared
// by the POSIX interrupt guard and the batch's job runner.

#include <signal.h>

#include <cstring>

namespace glifon {

inline constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

inline sigset_t interruptSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kInterruptSignals) sigaddset(&set, s);
  return set;
}

// Ends the process as the signal would have ended it, so that the caller sees it; only calls
// that are safe in a signal handler.
inline void endBySignal(int signal) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
}

}  // namespace glifon

#endif  // GLIFON_PLATFORM_INTERRUPT_SIGNALS_POSIX_H_
