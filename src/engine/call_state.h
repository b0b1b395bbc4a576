// Everything one call accumulates, as a value of that call: it is made at
// the start of the call and ends with it, so that nothing of a call shows
// in the next and calls share no state.
#ifndef ZACC_ENGINE_CALL_STATE_H
#define ZACC_ENGINE_CALL_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "accounting/record_buffer.h"
#include "accounting/run_events.h"
#include "reports/summary_matrix.h"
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

// An identifier's row of the run analysis matrix; valid while `id` is.
inline reports::matrix_row_values matrix_row_of(const identifier_state &id) {
  reports::matrix_row_values row{};
  row.name = id.name.data();
  for (std::size_t c = 1; c <= stats::run_class_count; ++c)
    row.it_runs[c - 1] = id.classes.it().runs[c];
  for (std::size_t c = 1; c <= stats::sp_class_count; ++c)
    row.sp_runs[c - 1] = id.classes.sp().runs[c];
  row.vfru_total = id.resources.vfru_total();
  row.sp_cpu_total = id.counts.matched_sp_cpu_total;
  row.log_vfru_total = id.counts.log_vfru_total;
  row.run_count = id.counts.runs;
  row.abnormal_count = id.counts.abnormal;
  row.short_count = id.counts.shorts;
  return row;
}

// The call's totals over the identifiers taken in, in list order: the
// summary report's figures, which the figures beside the reports take as
// they are. The grand statistics are finished once the last identifier is
// in.
struct call_totals {
  stats::grand_class_stats classes;
  stats::characteristic_set characteristics;
  stats::resource_set resources;
  reports::matrix_totals matrix;
  std::int64_t processed_count = 0;  // selected identifiers so far
  std::int64_t id_count = 0;         // listed, selected or not
};

// The record buffer lives as long as the call: a record keeps the fields it
// does not reach as the records before it left them, across identifiers.
struct call_state {
  accounting::record_buffer buffer;
  call_totals totals;
};

}  // namespace zacc::engine

#endif
