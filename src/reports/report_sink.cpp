#include "reports/report_sink.h"

#include <algorithm>

#include "reports/headers.h"
#include "reports/listings.h"
#include "reports/run_log.h"
#include "stats/class_stats.h"

namespace zacc::reports {

namespace {

// Lines of the run-log header, which a new page starts with.
constexpr std::int64_t run_log_header_lines = 6;
// Lines counted for every matching record, whatever it prints.
constexpr std::int64_t lines_per_record = 3;

}  // namespace

void report_sink::identifier_begins(const accounting::identifier_event &id) {
  // Copies all eight words whatever name_words says, because later page headers need the name and
  // matched_record does not receive it.
  std::copy_n(id.name, name_.size(), name_.begin());
  log_line_count_ = run_log_header_lines;
  const report_units &units = ctx_.units();
  write_blank_line(ctx_, units.progress);
  write_blank_line(ctx_, units.diagnostic);
  write_processing_line(ctx_, units.progress, id.position, name_.data(), id.name_words);
  write_processing_line(ctx_, units.diagnostic, id.position, name_.data(), id.name_words);
  write_run_log_header(ctx_, name_.data());
}

void report_sink::matched_record(std::int64_t) {
  log_line_count_ += lines_per_record;
  // With a page length of 60, eighteen records after the first header reach exactly 60 and stay on
  // the page; the nineteenth makes 63 and starts a new one.
  if (log_line_count_ > ctx_.units().page_length) {
    write_run_log_header(ctx_, name_.data());
    log_line_count_ = run_log_header_lines;
  }
}

void report_sink::full_run(const accounting::run_event &run) {
  const report_units &units = ctx_.units();
  if (run.class_number == stats::no_class) {
    write_damaged_record_line(ctx_, units.diagnostic, run.window_count, run.class_number);
    write_damaged_record_line(ctx_, units.progress, run.window_count, run.class_number);
  } else {
    write_record_number_line(ctx_, units.diagnostic, run.window_count);
  }
  const run_log_entry entry{
      run.date_text,
      run.time_text,
      stats::kind_word(run.edit_flag),
      stats::class_word(run.class_number),
      run.steps.it_ran,
      run.steps.it_return_code,
      run.steps.it_cpu_seconds,
      run.steps.sp_ran,
      run.steps.sp_return_code,
      run.steps.sp_cpu_seconds,
      run.run_id,
      run.vfru_used,
      run.account_no,
      run.project_id,
      run.project_name,
      run.user_name,
      run.input_file_name,
  };
  write_run_log_entry(ctx_, entry);
}

void report_sink::identifier_ends(const accounting::match_counts &counts) {
  const report_units &units = ctx_.units();
  write_runs_line(ctx_, units.diagnostic, counts.runs, counts.abnormal);
  write_runs_line(ctx_, units.progress, counts.runs, counts.abnormal);
  write_run_log_closing(ctx_, counts.matched, counts.abnormal, counts.log_vfru_total);
}

}  // namespace zacc::reports
