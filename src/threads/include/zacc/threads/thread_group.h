// A group of threads that share one piece of work and one outcome: it
// starts them, catches everything that leaves their bodies, keeps the first
// failure, lets the others see that they should stop, and joins them on
// every path, its destructor included. Every thread of the library and the
// tools is started by one.
//
// A start that fails, for any reason (no thread to be had, no memory for
// its state, anything else), starts nothing and answers false: the caller
// then has fewer threads, and does the work it meant for that one on the
// calling thread. No failure of a start or of a body ends the process.
#ifndef ZACC_THREADS_THREAD_GROUP_H
#define ZACC_THREADS_THREAD_GROUP_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace zacc::threads {

class thread_group {
 public:
  thread_group() = default;
  thread_group(const thread_group &) = delete;
  thread_group &operator=(const thread_group &) = delete;
  // Asks the threads to stop and waits for them: a body that waits for more
  // than the stop request must be released by its owner before this.
  ~thread_group() {
    request_stop();
    join();
  }

  // Runs `body` on a thread of its own; false, with nothing started, when
  // no thread could be started.
  template <class Body>
  bool start(Body body) noexcept {
    try {
      if (const start_hook hook = before_start.load(std::memory_order_acquire)) hook();
      // Room first: a thread started could not be joined if keeping it failed.
      if (threads_.size() == threads_.capacity())
        threads_.reserve(std::max<std::size_t>(4, 2 * threads_.size()));
      threads_.emplace_back([this, b = std::move(body)]() mutable { run_here(b); });
      return true;
    } catch (...) {
      return false;
    }
  }

  // Runs `body` on the calling thread as if it were one of the group's: its
  // failure is kept, and asks the others to stop.
  template <class Body>
  void run_here(Body &&body) noexcept {
    try {
      body();
    } catch (...) {
      fail(std::current_exception());
    }
  }

  // Keeps `failure` if it is the first, and asks every thread to stop.
  void fail(std::exception_ptr failure) noexcept {
    if (!failed_.exchange(true, std::memory_order_acq_rel)) failure_ = std::move(failure);
    request_stop();
  }
  void request_stop() noexcept { stop_.store(true, std::memory_order_release); }
  // For the bodies to poll: a failure (or the owner) has asked them to stop.
  bool stop_requested() const noexcept { return stop_.load(std::memory_order_acquire); }

  // Waits for every thread started.
  void join() noexcept {
    for (std::thread &t : threads_) {
      if (!t.joinable()) continue;
      try {
        t.join();
      } catch (...) {
        // Only a thread joining itself fails here: never one of its bodies.
      }
    }
  }
  // Waits for every thread, then throws the first failure of any body, if
  // there was one.
  void rethrow_failure() {
    join();
    if (!failed_.load(std::memory_order_acquire)) return;
    if (failure_) std::rethrow_exception(failure_);
    throw std::bad_alloc();  // the failure could not be kept: no memory for it
  }
  bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
  // Threads started so far.
  std::size_t size() const noexcept { return threads_.size(); }

  // For tests: called at every start before the thread is made; what it
  // throws fails that start as the system's refusal would.
  using start_hook = void (*)();
  static inline std::atomic<start_hook> before_start{nullptr};

 private:
  std::vector<std::thread> threads_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::exception_ptr failure_;  // written once, by the first failure; read after joining
};

}  // namespace zacc::threads

#endif
