// Interrupt clean-up on POSIX: a handler that uses only async-signal-safe calls.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/interrupt_signals_posix.h"
#include "platform/interrupts.h"

namespace glifon {
namespace {

// Shared with the handler, which can run between any two statements, so each is one atomic pointer
// to the caller's string, not a copy.
std::atomic<const char*> removal{nullptr};
std::atomic<const char*> kept{nullptr};

void writeAll(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t put = write(2, text, left);
    // A failed write drops the rest of the message, so that the handler still goes on to end the
    // process.
    if (put <= 0) return;
    text += put;
    left -= static_cast<std::size_t>(put);
  }
}

extern "C" void onInterrupt(int signal) {
  const int savedErrno = errno;
  if (const char* path = removal.load()) unlink(path);
  if (const char* path = kept.load()) {
    writeAll("The converted text is in ");
    writeAll(path);
    writeAll("\n");
  }
  endBySignal(signal);
  errno = savedErrno;
}

}  // namespace

void guardInterrupts() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  // Blocks all three signals while the handler runs, so a SIGTERM during SIGINT's clean-up cannot
  // start it again.
  action.sa_mask = interruptSignalSet();
  for (int s : kInterruptSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void setInterruptRemoval(const char* path) { removal.store(path); }

void setInterruptKeep(const char* path) {
  // An interrupt between the two stores would find both paths set and remove one file while naming
  // the other as kept.
  InterruptsHeld held;
  kept.store(path);
  removal.store(nullptr);
}

InterruptsHeld::InterruptsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for a signal set");
  const sigset_t set = interruptSignalSet();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &set, &old);
  std::memcpy(saved_, &old, sizeof old);
}

InterruptsHeld::~InterruptsHeld() {
  sigset_t old;
  std::memcpy(&old, saved_, sizeof old);
  // Restores the earlier mask instead of unblocking, so a hold nested in another leaves the
  // signals blocked until the outer one ends.
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace glifon
