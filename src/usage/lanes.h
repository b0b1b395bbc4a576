// The groups' records taken on threads: each group belongs to one lane,
// which takes its records in file order through the identifier pass's own
// step for records handed on, with a record buffer of its own, so that
// every group adds up its runs as on one thread. The reading, the groups'
// keys and the buffer's fill rule stay on the calling thread, which hands
// each record on with the full layout as its buffer holds it.
#ifndef ZACC_USAGE_LANES_H
#define ZACC_USAGE_LANES_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "accounting/record_buffer.h"
#include "accounting/scan.h"
#include "usage/group_state.h"
#include "zacc/threads/thread_group.h"

namespace zacc::usage {

// The full layout as `buffer` holds it, field by field, into `to`
// (full_record_size bytes): a record to hand on that is not whole in place.
void copy_full_layout(const accounting::record_buffer &buffer, unsigned char *to);

class lanes {
 public:
  // Up to `count` lanes, each on a thread of its own when one can be
  // started, else taken on the calling thread.
  lanes(int count, const accounting::scan_request &request);
  ~lanes();
  lanes(const lanes &) = delete;
  lanes &operator=(const lanes &) = delete;

  std::size_t count() const { return lanes_.size(); }
  // A matching record of `g`, the `window_count`th of the period: a full
  // one by the full layout as `buffer` holds it now (the record's own bytes
  // when `stable_full` says they are the whole layout and stay valid), a
  // short one (`full` false) by its SP CPU seconds.
  void hand_on(group_state &g, bool full, const unsigned char *stable_full,
               const accounting::record_buffer &buffer, double sp_cpu_seconds,
               std::int64_t window_count);
  // Every record handed on taken; throws what a lane failed with.
  void finish();

 private:
  struct batch;
  struct lane;
  batch &filling(lane &l);
  void send(lane &l);

  std::vector<std::unique_ptr<lane>> lanes_;
  threads::thread_group group_;
  bool finished_ = false;
};

}  // namespace zacc::usage

#endif
