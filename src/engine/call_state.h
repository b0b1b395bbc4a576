// Everything one call accumulates, as a value of that call: it is made at
// the start of the call and ends with it, so that nothing of a call shows
// in the next and calls share no state.
#ifndef ZACC_ENGINE_CALL_STATE_H
#define ZACC_ENGINE_CALL_STATE_H

#include <array>
#include <cstdint>

#include "accounting/record_buffer.h"
#include "accounting/run_events.h"
#include "stats/characteristic_stats.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"

namespace zacc::engine {

// One identifier's pass: its name and statistics. Default-constructed = the
// state at the start of the pass.
struct identifier_state {
  std::array<std::int64_t, 8> name{};
  stats::identifier_class_stats classes;
  stats::characteristic_set characteristics;
  stats::resource_set resources;
  accounting::match_counts counts;
};

// The record buffer lives as long as the call: a record keeps the fields it
// does not reach as the records before it left them, across identifiers.
struct call_state {
  accounting::record_buffer buffer;
  stats::grand_class_stats grand_classes;
  stats::characteristic_set grand_characteristics;
  stats::resource_set grand_resources;
  std::int64_t processed_count = 0;  // selected identifiers so far
  std::int64_t grand_records = 0;    // counted SP parts of classes 1..5 and short records
  std::int64_t grand_runs = 0;
  std::int64_t grand_abnormal = 0;
};

}  // namespace zacc::engine

#endif
