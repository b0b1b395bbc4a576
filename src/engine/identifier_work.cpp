/*
 * Takes one identifier's records through its scan, gathers its statistics and writes its report
 * sections into its spool. begin comes before the first take, and end after the last. The record
 * buffer is shared with other works, so nothing in it may be relied on from one take to the next.
 */
#include "engine/identifier_work.h"

#include <cstring>

#include "reports/class_tables.h"
#include "reports/statistics_blocks.h"

namespace zacc::engine {

// Members are built in declaration order, so the sinks can refer to those before them. The choice
// of sink tests the member own_figures_, as the parameter is already moved from.
identifier_work::identifier_work(std::int64_t position, const std::array<std::int64_t, 8> &name,
                                 const accounting::scan_request &request, std::int64_t name_words,
                                 const reports::report_units &units,
                                 const reports::header_values &header,
                                 accounting::record_buffer &buffer, spill_file &spill,
                                 std::size_t spool_bound, const reports::report_output &host,
                                 char carriage_control, bool keep_records,
                                 std::unique_ptr<identifier_figures_sink> own_figures)
    : position_(position),
      name_words_(name_words),
      buffer_(buffer),
      lines_(spill, spool_bound, host, carriage_control),
      ctx_(lines_, units, header),
      report_(ctx_),
      own_figures_(std::move(own_figures)),
      report_and_figures_(report_, own_figures_.get()),
      stats_(id_, own_figures_ ? static_cast<accounting::run_sink &>(report_and_figures_)
                               : static_cast<accounting::run_sink &>(report_)),
      scan_(buffer, request, stats_),
      keep_records_(keep_records) {
  id_.name = name;
}

void identifier_work::begin() {
  scan_.begin({position_, id_.name.data(), name_words_});
  lines_.note_progress(0);
}

void identifier_work::take(const matching_record &r) {
  if (++visited_ % accounting::pass_meter::interval == 0) lines_.note_progress(visited_);
  if (keep_records_) keep(r);
  if (r.bytes == nullptr) {
    scan_.count_matching(r.window_count, r.sp_cpu_seconds);
    scan_.take_short();
    return;
  }
  // The buffer must hold this record before its CPU seconds are read and the scan takes it.
  buffer_.read_full({r.bytes, static_cast<std::int64_t>(accounting::full_record_size), true});
  scan_.count_matching(r.window_count, buffer_.real(accounting::f_sp_cpu_seconds));
  scan_.take_full();
}

void identifier_work::keep(const matching_record &r) {
  kept_record k{r.bytes, r.sp_cpu_seconds, r.window_count};
  // Each copy has its own heap block, so the pointers in kept_ stay valid when copies_ grows.
  if (r.bytes != nullptr && r.borrowed) {
    copies_.push_back(std::make_unique<unsigned char[]>(accounting::full_record_size));
    std::memcpy(copies_.back().get(), r.bytes, accounting::full_record_size);
    k.bytes = copies_.back().get();
  }
  kept_.push_back(k);
}

void identifier_work::end() {
  // Notes the final count, which take reports only at multiples of the interval.
  lines_.note_progress(visited_);
  scan_.end();
  // The classes are finished first because the characteristics are finished with their sp_runs[4];
  // the sections below print both.
  id_.classes.finish();
  id_.characteristics.finish(id_.classes.sp_runs[4]);
  const std::int32_t detail = ctx_.units().detail;
  reports::write_identifier_class_table(ctx_, id_.name.data(), id_.classes);
  reports::write_characteristics_block(ctx_, detail, id_.characteristics);
  reports::write_resource_block(ctx_, detail, {id_.name.data()}, id_.resources,
                                id_.resources.vfru_total());
}

}  // namespace zacc::engine
