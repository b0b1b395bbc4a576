/*
 * Serves the binary's plain, array and nothrow forms of new from malloc, with failures that can be
 * switched on. While armed, one shared function numbers each request and refuses it or not by the
 * mode; the throwing forms turn its null into std::bad_alloc. The counters are shared by all
 * threads and outlast disarming, until the next arming clears them.
 */
#include "out_of_memory/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace zacc::testing::failing_new {

namespace {

std::atomic<bool> is_armed{false};
std::atomic<failing> mode{failing::none};
std::atomic<std::size_t> counted{0}, failed{0}, fail_at{0};

// Null when this allocation is to fail (or malloc has nothing).
void *allocate(std::size_t n) {
  if (is_armed.load(std::memory_order_relaxed)) {
    // Numbers start at 1: with fail_at 3, only_the_nth refuses request 3 alone, from_the_nth_on
    // also 4, 5 and so on.
    const std::size_t k = ++counted;
    const failing how = mode.load();
    const bool fails = (how == failing::only_the_nth && k == fail_at) ||
                       (how == failing::from_the_nth_on && k >= fail_at);
    if (fails) {
      ++failed;
      return nullptr;
    }
  }
  // malloc(0) may return null, which would pass for a failure.
  return std::malloc(n == 0 ? 1 : n);
}

void *allocate_or_throw(std::size_t n) {
  if (void *p = allocate(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void arm(failing how, std::size_t nth) {
  counted = 0;
  failed = 0;
  fail_at = nth;
  mode = how;
  // Set last, so that no request meets the previous arming's settings.
  is_armed = true;
}

void disarm() { is_armed = false; }
std::size_t allocations() { return counted; }
std::size_t failures() { return failed; }

}  // namespace zacc::testing::failing_new

using zacc::testing::failing_new::allocate;
using zacc::testing::failing_new::allocate_or_throw;

void *operator new(std::size_t n) { return allocate_or_throw(n); }
void *operator new[](std::size_t n) { return allocate_or_throw(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
