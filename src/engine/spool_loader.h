// The works' spilled lines, read back ahead of their writing out. After the
// pass the calling thread writes the works out in list order; meanwhile a
// thread for each lane reads the spill file its works share, work after
// work in the same order, within a bound of memory, so that the calling
// thread finds each work's lines in memory and only writes them.
#ifndef ZACC_ENGINE_SPOOL_LOADER_H
#define ZACC_ENGINE_SPOOL_LOADER_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/one_pass.h"
#include "zacc/threads/thread_group.h"

namespace zacc::engine {

class spool_loader {
 public:
  // Starts a thread for each lane (fewer when the system gives fewer: a
  // lane without one is read on the calling thread, in take). `memory_bound`:
  // bytes read back and not yet released, shared out between the lanes; a
  // lane reads one work beyond it.
  spool_loader(one_pass &pass, std::size_t memory_bound);
  spool_loader(const spool_loader &) = delete;
  spool_loader &operator=(const spool_loader &) = delete;
  ~spool_loader();

  // Work i's spilled lines, waited for. Throws what reading them threw, or
  // what ended the thread of its lane.
  const std::vector<unsigned char> &take(std::size_t i);
  // Work i is written out: its lines are let go.
  void release(std::size_t i);
  // Threads started, one a lane at most.
  std::size_t threads() const { return threads_.size(); }

 private:
  struct loaded {
    std::vector<unsigned char> bytes;
    std::size_t size = 0;  // counted against its lane's bound
    bool ready = false;
    std::exception_ptr failure;
  };
  void run(std::size_t lane);
  // What ended lane's thread early is the failure of its works not read.
  void lane_failed(std::size_t lane, std::exception_ptr failure);
  // Reads work i into its slot (no lock held).
  void load(std::size_t i);

  one_pass &pass_;
  std::size_t lane_bound_;
  // Each waits on its own condition, and is woken only when what it waits
  // for has come: the calling thread for the work it takes, a lane's thread
  // when half its bound is free again (with tens of thousands of works, a
  // wake-up a work would cost more than the reading).
  struct lane_state {
    std::condition_variable room;
    std::size_t held = 0;  // bytes read back and not released
    // Buffers let go, for the next works: memory that is already the
    // process's is not faulted in again.
    std::vector<std::vector<unsigned char>> spare;
    bool waiting = false;
    bool threaded = false;       // it has a thread of its own
    std::exception_ptr failure;  // what ended its thread early, if anything
  };

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<loaded> works_;  // guarded by mutex_ once the threads run
  std::vector<lane_state> lanes_;
  std::size_t awaited_ = no_work;  // the work the calling thread waits for
  bool stopping_ = false;
  threads::thread_group threads_;  // ended first (declared last)
  static constexpr std::size_t no_work = static_cast<std::size_t>(-1);
};

}  // namespace zacc::engine

#endif
