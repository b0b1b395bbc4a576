// How far a call has got, for a host's progress display: which pass it is
// in and how many records that pass has handled. A pass is one identifier's
// (numbered by its list position, 1 to the list's count) or the batch
// engine's collecting pass (0). The records are those the pass has read from
// the file, or, in the batch engine's pass for an identifier, that
// identifier's records visited.
#ifndef ZACC_ACCOUNTING_PASS_METER_H
#define ZACC_ACCOUNTING_PASS_METER_H

#include <cstdint>

namespace zacc::accounting {

class progress_observer {
 public:
  virtual void note(std::int64_t position, std::int64_t count, std::int64_t records) = 0;

 protected:
  ~progress_observer() = default;
};

// Tells the observer (if any) at the start of a pass, after every
// `interval` records and at the end.
class pass_meter {
 public:
  static constexpr std::int64_t interval = 1024;

  pass_meter(progress_observer *observer, std::int64_t count)
      : observer_(observer), count_(count) {}

  void start(std::int64_t position) {
    position_ = position;
    records_ = 0;
    open_ = true;
    tell();
  }
  void count_record() {
    if (++records_ % interval == 0) tell();
  }
  // `n` records at once: the observer hears what n calls of count_record
  // would have told it.
  void count_records(std::int64_t n) {
    const std::int64_t end = records_ + n;
    if (observer_)
      for (std::int64_t next = (records_ / interval + 1) * interval; next <= end;
           next += interval) {
        records_ = next;
        tell();
      }
    records_ = end;
  }
  // Ends the pass in progress; nothing when none is.
  void finish() {
    if (!open_) return;
    open_ = false;
    tell();
  }

 private:
  void tell() {
    if (observer_) observer_->note(position_, count_, records_);
  }

  progress_observer *observer_;
  std::int64_t count_;
  std::int64_t position_ = 0;
  std::int64_t records_ = 0;
  bool open_ = false;
};

}  // namespace zacc::accounting

#endif
