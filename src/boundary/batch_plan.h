// The batch engine's first phase: one pass over the accounting file that
// collects, for every distinct compared name of the call, the positions of
// its matching records, so that each identifier's pass can then revisit
// only its own records. Identical compared names share one slot.
//
// The result is the same as one pass per identifier only when no record's
// fate depends on what the record buffer held before it in a way that
// differs between passes; the plan refuses (and the caller falls back to
// the sequential passes) when it sees such a record: a full record shorter
// than the full layout, or a short record whose identifier, date, kind or
// CPU fields lie beyond its end and beyond every earlier record of the pass.
#ifndef ZACC_BOUNDARY_BATCH_PLAN_H
#define ZACC_BOUNDARY_BATCH_PLAN_H

#include <cstdint>
#include <span>
#include <vector>

#include "accounting/accounting_channel.h"
#include "accounting/record_buffer.h"
#include "boundary/driver.h"

namespace zacc::boundary {

struct match_entry {
  std::int64_t value;          // frame position; for a short record its sp_cpu_seconds bits
  std::uint32_t window_count;  // the record's number among the records of the period
  std::uint32_t is_short;
};

class batch_plan {
 public:
  // One pass from the start of the file. False: the call must run as
  // sequential passes (the channel has no positions, or a record needs them).
  bool collect(const report_call &call, std::int64_t lower_key, std::int64_t upper_key,
               accounting::accounting_channel &channel, accounting::record_buffer &buffer);

  // The matching records of list position i (1-based; selected entries only).
  std::span<const match_entry> entries_for(std::int64_t position) const;
  std::int64_t end_position() const { return end_position_; }

 private:
  std::int32_t find_or_add_slot(const std::uint64_t *key, bool add);

  std::size_t key_words_ = 0;
  std::vector<std::int32_t> slot_of_position_;   // by list position - 1; -1 unselected
  std::vector<std::uint64_t> slot_keys_;         // key_words_ words per slot
  std::vector<std::vector<match_entry>> slot_entries_;
  std::vector<std::int32_t> table_;              // open addressing over slot numbers
  std::int64_t end_position_ = 0;
};

}  // namespace zacc::boundary

#endif
