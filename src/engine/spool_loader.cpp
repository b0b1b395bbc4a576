#include "engine/spool_loader.h"

#include <algorithm>

namespace zacc::engine {

spool_loader::spool_loader(one_pass &pass, std::size_t memory_bound)
    : pass_(pass),
      lane_bound_(memory_bound / std::max<std::size_t>(pass.lane_count(), 1)),
      works_(pass.work_count()),
      lanes_(pass.lane_count()) {
  // The lanes left without a thread are read in take.
  for (std::size_t k = 0; k < lanes_.size(); ++k)
    lanes_[k].threaded = threads_.start([this, k] {
      try {
        run(k);
      } catch (...) {
        lane_failed(k, std::current_exception());
        throw;
      }
    });
}

spool_loader::~spool_loader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (lane_state &l : lanes_) l.room.notify_one();
  threads_.join();
}

void spool_loader::lane_failed(std::size_t lane, std::exception_ptr failure) {
  {
    const std::lock_guard lock(mutex_);
    lanes_[lane].failure = std::move(failure);
  }
  arrived_.notify_one();
}

void spool_loader::load(std::size_t i) {
  loaded &w = works_[i];
  try {
    pass_.work(i).lines().read_spilled(w.bytes);
  } catch (...) {
    // An exception that left a lane's thread would end the process, so it is kept for take to
    // rethrow on the calling thread.
    w.failure = std::current_exception();
  }
}

void spool_loader::run(std::size_t lane) {
  lane_state &l = lanes_[lane];
  for (std::size_t i = 0; i < pass_.work_count(); ++i) {
    if (pass_.lane_of(i) != lane) continue;
    spool &lines = pass_.work(i).lines();
    // Closing the last segment may still spill it: on this thread, which
    // alone touches the lane's spill file now. A spill that fails is the
    // work's failure, which take() throws.
    std::size_t size = 0;
    try {
      lines.close();
      size = lines.spilled_size();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      works_[i].failure = std::current_exception();
      works_[i].ready = true;
      if (awaited_ == i) arrived_.notify_one();
      return;  // the call ends at that work: its lane reads no further
    }
    {
      std::unique_lock lock(mutex_);
      if (l.held > 0 && l.held + size > lane_bound_) {
        l.waiting = true;
        l.room.wait(lock, [&] { return stopping_ || l.held <= lane_bound_ / 2; });
        l.waiting = false;
      }
      if (stopping_) return;
      l.held += size;
      works_[i].size = size;
      if (!l.spare.empty()) {
        works_[i].bytes.swap(l.spare.back());
        l.spare.pop_back();
      }
    }
    load(i);
    bool awaited = false;
    {
      const std::lock_guard lock(mutex_);
      works_[i].ready = true;
      awaited = awaited_ == i;
    }
    if (awaited) arrived_.notify_one();
  }
}

const std::vector<unsigned char> &spool_loader::take(std::size_t i) {
  const std::size_t lane = pass_.lane_of(i);
  if (!lanes_[lane].threaded) {
    try {
      pass_.work(i).lines().close();
    } catch (...) {
      works_[i].failure = std::current_exception();
    }
    if (!works_[i].failure) load(i);
  } else {
    std::unique_lock lock(mutex_);
    if (!works_[i].ready) {
      awaited_ = i;
      arrived_.wait(lock, [&] { return works_[i].ready || lanes_[lane].failure; });
      awaited_ = no_work;
    }
    if (!works_[i].ready) std::rethrow_exception(lanes_[lane].failure);
  }
  if (works_[i].failure) std::rethrow_exception(works_[i].failure);
  return works_[i].bytes;
}

void spool_loader::release(std::size_t i) {
  lane_state &l = lanes_[pass_.lane_of(i)];
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (l.threaded && works_[i].bytes.capacity() > 0) {
      l.spare.push_back(std::move(works_[i].bytes));
      works_[i].bytes = {};
    } else {
      std::vector<unsigned char>().swap(works_[i].bytes);
    }
    l.held -= works_[i].size;
    works_[i].size = 0;
    wake = l.waiting && l.held <= lane_bound_ / 2;
  }
  if (wake) l.room.notify_one();
}

}  // namespace zacc::engine
