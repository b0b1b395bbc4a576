// The batch engine's first phase: one pass over the accounting file that
// collects, for every distinct compared name of the call, where its
// matching records are (their bytes, when the channel's views stay valid,
// else their positions), so that each identifier's pass can then revisit
// only its own records. Identical compared names share one slot.
//
// The result is the same as one pass per identifier only when no record's
// fate depends on what the record buffer held before it in a way that
// differs between passes; the plan refuses (and the caller falls back to
// the sequential passes) when it sees such a record: a full record shorter
// than the full layout, or a short record whose identifier, date, kind or
// CPU fields lie beyond its end and beyond every earlier record of the pass.
#ifndef ZACC_ENGINE_BATCH_PLAN_H
#define ZACC_ENGINE_BATCH_PLAN_H

#include <cstdint>
#include <span>
#include <vector>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "accounting/record_buffer.h"
#include "engine/driver.h"

namespace zacc::engine {

// How a matching record is revisited. A full record whose view stays valid
// is kept by its bytes, so that its identifier's pass reads it without the
// channel; other full records are sought by position; a short record needs
// only its SP CPU seconds.
enum class entry_kind : std::uint32_t { full_bytes, full_position, short_record };

struct match_entry {
  union {
    const unsigned char *bytes;  // full_bytes: a whole full record, valid until the channel closes
    std::int64_t position;       // full_position: its frame position
    double sp_cpu_seconds;       // short_record
  };
  std::uint32_t window_count;  // the record's number among the records of the period
  entry_kind kind;
};
static_assert(sizeof(match_entry) == 16);

class batch_plan {
 public:
  // One pass from the start of the file: pass 0 on the meter, started once
  // the channel has given a position and left for the caller to finish.
  // False: the call must run as sequential passes (the channel has no
  // positions, or a record needs them).
  bool collect(const report_call &call, std::int64_t lower_key, std::int64_t upper_key,
               accounting::accounting_channel &channel, accounting::record_buffer &buffer,
               accounting::pass_meter &meter);

  // The matching records of list position i (1-based; selected entries only).
  std::span<const match_entry> entries_for(std::int64_t position) const;
  std::int64_t end_position() const { return end_position_; }

 private:
  std::int32_t find_or_add_slot(const std::uint64_t *key, bool add);

  std::size_t key_words_ = 0;
  std::vector<std::int32_t> slot_of_position_;  // by list position - 1; -1 unselected
  std::vector<std::uint64_t> slot_keys_;        // key_words_ words per slot
  std::vector<std::vector<match_entry>> slot_entries_;
  std::vector<std::int32_t> table_;  // open addressing over slot numbers
  std::int64_t end_position_ = 0;
};

}  // namespace zacc::engine

#endif
