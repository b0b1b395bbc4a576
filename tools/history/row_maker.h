// The rows of a file's new records, made on a thread of their own while
// the calling thread writes them to the database: reading a record,
// applying the fill rule and decoding it overlap with the database's work.
// Where no thread can be started, both are done on the calling thread.
#ifndef ZACC_HISTORY_ROW_MAKER_H
#define ZACC_HISTORY_ROW_MAKER_H

#include <cstdint>
#include <functional>
#include <span>

#include "history_load.h"
#include "run_columns.h"
#include "zacc/accounting/record_fill.h"

namespace zacc::history {

struct row_walk {
  std::int64_t source_id = 0;
  std::int64_t load_id = 0;
  std::uint64_t loaded_to = 0;  // records before this are the history's already
};

struct walk_counts {
  std::uint64_t present = 0;
  std::uint64_t added = 0;
  std::uint64_t end = 0;  // of the last record added, else loaded_to
};

// Walks `input` from `first` (its first record) to its end, the fill rule
// over every record, and calls `write` on the calling thread with the rows
// of the records from `loaded_to` on, in order. What `write` or the
// walk throws is thrown here, once both have stopped.
walk_counts make_rows(record_input &input, const record_ref &first, accounting::record_fill &fill,
                      const row_walk &walk, const std::function<void(const run_row &)> &write);

}  // namespace zacc::history

#endif
