// No threads: no helper starts, so no hand-over is ever waited on.

#include "platform/helper_thread.h"

namespace glifon {

struct HandOver::State {};

HandOver::HandOver(int) {}
HandOver::~HandOver() = default;
void HandOver::post() {}
void HandOver::wait() {}

void waitBriefly(unsigned) {}

struct HelperThread::State {};

HelperThread::HelperThread() = default;
HelperThread::~HelperThread() = default;
bool HelperThread::start(void (*)(void*), void*) { return false; }
void HelperThread::join() {}

}  // namespace glifon
