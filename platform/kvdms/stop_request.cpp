// The host's request that the call in progress stop: one flag for the
// process, lock-free so that a signal handler may set it.
#include <atomic>

#include "zacc/kvdms.h"

namespace {

std::atomic<int> stop_flag{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void kvdms_request_stop(void) { stop_flag.store(1, std::memory_order_relaxed); }

void kvdms_clear_stop(void) { stop_flag.store(0, std::memory_order_relaxed); }

int kvdms_stop_requested(void) { return stop_flag.load(std::memory_order_relaxed); }
