// Helpers as POSIX threads. A hand-over is a count in an atomic word, negative while someone
// sleeps on it: post and wait touch only that word unless a wait has to sleep, so a helper that
// keeps up costs no system call. A wait spins a while first, as the other side mostly posts
// within microseconds.

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/helper_thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GLIFON_SPIN_PAUSE() _mm_pause()
#else
#define GLIFON_SPIN_PAUSE() ((void)0)
#endif

namespace glifon {

struct HandOver::State {
  explicit State(int initial) : count(initial) {}
  std::atomic<int> count;  // posts not yet waited for; below 0: the sleepers, negated
  std::mutex mutex;
  std::condition_variable woken;
  int wakeUps = 0;
};

HandOver::HandOver(int count) : state_(std::make_unique<State>(count)) {}
HandOver::~HandOver() = default;

void HandOver::post() {
  State& s = *state_;
  if (s.count.fetch_add(1, std::memory_order_acq_rel) < 0) {
    const std::lock_guard<std::mutex> lock(s.mutex);
    ++s.wakeUps;
    s.woken.notify_one();
  }
}

void HandOver::wait() {
  State& s = *state_;
  constexpr int kSpins = 4000;
  for (int spin = 0; spin < kSpins; ++spin) {
    int count = s.count.load(std::memory_order_relaxed);
    if (count > 0 && s.count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
      return;
    }
    GLIFON_SPIN_PAUSE();
  }
  if (s.count.fetch_sub(1, std::memory_order_acq_rel) > 0) return;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.woken.wait(lock, [&s] { return s.wakeUps > 0; });
  --s.wakeUps;
}

void waitBriefly(unsigned round) {
  if (round < 2000) {
    GLIFON_SPIN_PAUSE();
  } else {
    sched_yield();
  }
}

struct HelperThread::State {
  static void* run(void* state) {
    auto* s = static_cast<State*>(state);
    s->work(s->context);
    return nullptr;
  }

  pthread_t thread;
  void (*work)(void*);
  void* context;
};

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() { join(); }

bool HelperThread::start(void (*work)(void*), void* context) {
  auto state = std::make_unique<State>();
  state->work = work;
  state->context = context;
  // The new thread starts with the signals blocked that the run's own thread handles.
  sigset_t block;
  sigset_t saved;
  sigfillset(&block);
  if (pthread_sigmask(SIG_SETMASK, &block, &saved) != 0) return false;
  const bool started = pthread_create(&state->thread, nullptr, State::run, state.get()) == 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (!started) return false;
  state_ = std::move(state);
  return true;
}

void HelperThread::join() {
  if (state_ == nullptr) return;
  pthread_join(state_->thread, nullptr);
  state_.reset();
}

}  // namespace glifon
