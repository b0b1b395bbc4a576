#include "row_maker.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "zacc/threads/thread_group.h"

namespace zacc::history {

namespace {

constexpr std::size_t rows_per_batch = 256;
constexpr std::size_t batch_count = 4;

struct batch {
  std::vector<run_row> rows = std::vector<run_row>(rows_per_batch);
  std::size_t used = 0;
};

// Batches going round: free ones to the maker, full ones to the writer.
class batch_ring {
 public:
  batch_ring() {
    for (batch &b : batches_) free_.push_back(&b);
  }
  // The next free batch, or null once the writer has stopped.
  batch *take_free() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !free_.empty() || stopped_; });
    if (stopped_) return nullptr;
    batch *b = free_.front();
    free_.pop_front();
    return b;
  }
  void hand_full(batch *b) {
    {
      std::lock_guard lock(m_);
      full_.push_back(b);
    }
    cv_.notify_all();
  }
  // The next full batch, or null once the maker has finished.
  batch *take_full() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !full_.empty() || finished_; });
    if (full_.empty()) return nullptr;
    batch *b = full_.front();
    full_.pop_front();
    return b;
  }
  void give_back(batch *b) {
    b->used = 0;
    {
      std::lock_guard lock(m_);
      free_.push_back(b);
    }
    cv_.notify_all();
  }
  void finish() {
    {
      std::lock_guard lock(m_);
      finished_ = true;
    }
    cv_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(m_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::array<batch, batch_count> batches_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<batch *> free_, full_;
  bool finished_ = false, stopped_ = false;
};

// The walk itself; `hand` takes a full batch and gives the next one to
// fill (null: stop).
walk_counts walk_records(record_input &input, record_ref r, accounting::record_fill &fill,
                         const row_walk &walk, batch *b,
                         const std::function<batch *(batch *)> &hand) {
  walk_counts c;
  c.end = walk.loaded_to;
  std::int64_t index = 0;
  do {
    const auto filled = fill.take(r.bytes.data(), static_cast<std::int64_t>(r.bytes.size()));
    if (r.offset < walk.loaded_to) {
      ++c.present;
    } else {
      b->rows[b->used++].make(walk.source_id, static_cast<std::int64_t>(r.offset), index, r.bytes,
                              filled, walk.load_id);
      ++c.added;
      c.end = r.end;
      if (b->used == rows_per_batch && (b = hand(b)) == nullptr) return c;
    }
    ++index;
  } while (input.next(r));
  if (b->used > 0) hand(b);
  return c;
}

}  // namespace

walk_counts make_rows(record_input &input, const record_ref &first, accounting::record_fill &fill,
                      const row_walk &walk, const std::function<void(const run_row &)> &write) {
  auto write_batch = [&](const batch &b) {
    for (std::size_t k = 0; k < b.used; ++k) write(b.rows[k]);
  };
  batch_ring ring;
  walk_counts counts;
  threads::thread_group maker;
  const bool started = maker.start([&] {
    struct finish_on_exit {
      batch_ring &ring;
      ~finish_on_exit() { ring.finish(); }
    } finishing{ring};
    batch *b = ring.take_free();
    if (b == nullptr) return;
    counts = walk_records(input, first, fill, walk, b, [&](batch *full) {
      ring.hand_full(full);
      return ring.take_free();
    });
  });
  if (!started) {
    // One thread: each batch written as soon as it is full.
    batch b;
    return walk_records(input, first, fill, walk, &b, [&](batch *full) {
      write_batch(*full);
      full->used = 0;
      return full;
    });
  }
  try {
    while (batch *b = ring.take_full()) {
      write_batch(*b);
      ring.give_back(b);
    }
  } catch (...) {
    ring.stop();
    maker.join();
    throw;
  }
  maker.rethrow_failure();
  return counts;
}

}  // namespace zacc::history
