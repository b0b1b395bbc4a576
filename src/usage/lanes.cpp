#include "usage/lanes.h"

#include <cstring>

namespace zacc::usage {

namespace {

// Records handed to a lane at a time, and batches on their way to it.
constexpr std::size_t batch_records = 1024;
constexpr std::size_t batches_in_flight = 4;

struct handed_record {
  group_state *group;
  const unsigned char *full;  // the full layout; null for a short record
  double sp_cpu_seconds;
  std::int64_t window_count;
};

}  // namespace

void copy_full_layout(const accounting::record_buffer &buffer, unsigned char *to) {
  for (std::size_t f = 0; f < format::full_layout.size(); ++f) {
    const format::field &d = format::full_layout[f];
    std::memcpy(to + d.offset, buffer.field_bytes(static_cast<format::full_field>(f)), d.size);
  }
}

struct lanes::batch {
  std::size_t count = 0;
  bool last = false;
  handed_record records[batch_records];
  std::unique_ptr<unsigned char[]> copies;  // full layouts of records not kept in place
};

struct lanes::lane {
  explicit lane(const accounting::scan_request &request) : scan(buffer, request, sink) {}

  void take(const batch &b) {
    for (std::size_t i = 0; i < b.count; ++i) {
      const handed_record &r = b.records[i];
      sink.group = r.group;
      if (stats::is_accepted_cpu(r.sp_cpu_seconds))
        r.group->counts.matched_sp_cpu_seconds += r.sp_cpu_seconds;
      scan.take_handed_on(r.full, r.sp_cpu_seconds, r.window_count);
    }
  }

  // The thread's body: batches in the order sent, until the last.
  void run(const threads::thread_group &group) {
    for (;;) {
      batch *b = nullptr;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !sent.empty() || group.stop_requested(); });
        if (sent.empty()) return;  // asked to stop
        b = sent.front();
        sent.erase(sent.begin());
      }
      take(*b);
      const bool last = b->last;
      {
        const std::lock_guard lock(mutex);
        b->count = 0;
        free.push_back(b);
      }
      changed.notify_all();
      if (last) return;
    }
  }

  accounting::record_buffer buffer;
  group_sink sink;
  accounting::identifier_scan scan;
  bool on_thread = false;
  batch *filling = nullptr;
  std::vector<std::unique_ptr<batch>> batches;  // all of the lane's
  // Guarded by mutex.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<batch *> sent, free;
};

lanes::lanes(int count, const accounting::scan_request &request) {
  for (int k = 0; k < count; ++k) lanes_.push_back(std::make_unique<lane>(request));
  for (auto &l : lanes_) {
    lane *self = l.get();
    l->on_thread = group_.start([self, this] { self->run(group_); });
  }
}

lanes::~lanes() {
  group_.request_stop();
  for (auto &l : lanes_) {
    { const std::lock_guard lock(l->mutex); }
    l->changed.notify_all();
  }
  group_.join();
}

lanes::batch &lanes::filling(lane &l) {
  if (l.filling) return *l.filling;
  if (!l.on_thread) {
    if (l.batches.empty()) l.batches.push_back(std::make_unique<batch>());
    l.filling = l.batches.front().get();
    return *l.filling;
  }
  std::unique_lock lock(l.mutex);
  if (l.free.empty() && l.batches.size() < batches_in_flight) {
    l.batches.push_back(std::make_unique<batch>());
    l.free.push_back(l.batches.back().get());
  }
  l.changed.wait(lock, [&] { return !l.free.empty() || group_.stop_requested(); });
  if (l.free.empty()) {
    lock.unlock();
    group_.rethrow_failure();
    throw std::bad_alloc();  // stopped without a failure: not reached
  }
  l.filling = l.free.back();
  l.free.pop_back();
  return *l.filling;
}

void lanes::send(lane &l) {
  batch *b = l.filling;
  l.filling = nullptr;
  if (!l.on_thread) {
    l.take(*b);
    b->count = 0;
    return;
  }
  {
    const std::lock_guard lock(l.mutex);
    l.sent.push_back(b);
  }
  l.changed.notify_all();
}

void lanes::hand_on(group_state &g, bool full, const unsigned char *stable_full,
                    const accounting::record_buffer &buffer, double sp_cpu_seconds,
                    std::int64_t window_count) {
  lane &l = *lanes_[g.lane % lanes_.size()];
  batch &b = filling(l);
  const unsigned char *bytes = full ? stable_full : nullptr;
  if (full && bytes == nullptr) {
    if (!b.copies)
      b.copies = std::make_unique<unsigned char[]>(batch_records * format::full_record_size);
    unsigned char *copy = b.copies.get() + b.count * format::full_record_size;
    copy_full_layout(buffer, copy);
    bytes = copy;
  }
  b.records[b.count++] = {&g, bytes, sp_cpu_seconds, window_count};
  if (b.count == batch_records) send(l);
}

void lanes::finish() {
  if (finished_) return;
  finished_ = true;
  for (auto &l : lanes_) {
    batch &b = filling(*l);
    b.last = true;
    send(*l);
  }
  group_.rethrow_failure();
}

}  // namespace zacc::usage
