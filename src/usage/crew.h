// The threads of a pass over ranges, started once, before the pass maps a
// page of the file, and given one job after another (each wave's walk,
// then its lanes): a thread started while others take page faults waits
// for them to make its stack, which took milliseconds a thread.
#ifndef ZACC_USAGE_CREW_H
#define ZACC_USAGE_CREW_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "zacc/threads/thread_group.h"

namespace zacc::usage {

class crew {
 public:
  // Starts up to `helpers` threads; those that cannot be started leave
  // their share of every job to the others.
  explicit crew(std::size_t helpers) {
    for (std::size_t k = 0; k < helpers && group_.start([this] { serve(); }); ++k) ++started_;
  }
  crew(const crew &) = delete;
  crew &operator=(const crew &) = delete;
  ~crew() { end(); }

  // Runs `job()` on every thread of the crew and on the calling one, and
  // returns once each has returned from it. A job's failure is kept (see
  // rethrow_failure) and asks the others to stop.
  template <class Job>
  void run(Job &job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      invoke_ = [](void *j) { (*static_cast<Job *>(j))(); };
      running_ = started_;
      ++generation_;
    }
    wake_.notify_all();
    group_.run_here(job);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
  }

  // For the jobs to poll: a job has failed.
  bool stop_requested() const noexcept { return group_.stop_requested(); }
  // The first failure of a job, rethrown; the crew then ends.
  void rethrow_failure() {
    if (!group_.failed()) return;
    end();
    group_.rethrow_failure();
  }

 private:
  // Lets the threads go and waits for them.
  void end() noexcept {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    group_.join();
  }
  void serve() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return ending_ || generation_ != seen; });
      if (ending_) return;
      seen = generation_;
      void (*const invoke)(void *) = invoke_;
      void *const job = job_;
      lock.unlock();
      group_.run_here([&] { invoke(job); });
      lock.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::uint64_t generation_ = 0;  // of the job in hand
  std::size_t running_ = 0;       // threads of the crew still on it
  bool ending_ = false;
  void (*invoke_)(void *) = nullptr;
  void *job_ = nullptr;
  std::size_t started_ = 0;
  threads::thread_group group_;  // last: its threads end before the rest goes
};

}  // namespace zacc::usage

#endif
