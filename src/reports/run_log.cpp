#include "reports/run_log.h"

#include "reports/headers.h"
#include "reports/run_log_layouts.h"

namespace zacc::reports {

namespace {

using namespace run_log_layouts;

}  // namespace

void write_run_log_header(report_context &ctx, const std::int64_t *name) {
  const std::int32_t unit = ctx.units().detail;
  item_list first;
  // The carriage control is asked for again at each header, so a page uses the character the host
  // holds at that moment.
  first.add_char(ctx.carriage_control()).add_text(name, 8);
  ctx.write(unit, header_line_1, first);
  item_list dates;
  add_report_period(dates, ctx.header());
  ctx.write(unit, header_line_2, dates);
  write_blank_line(ctx, unit);
  ctx.write(unit, header_line_4);
  ctx.write(unit, header_line_5);
  ctx.write(unit, header_line_6);
}

void write_run_log_entry(report_context &ctx, const run_log_entry &e) {
  const std::int32_t unit = ctx.units().detail;
  item_list items;
  items.add_text(e.date_text, 3)
      .add_text(e.time_words, 2)
      .add_text(e.kind_word, 1)
      .add_text(e.class_word, 1)
      .add(e.it_return_code)
      .add(e.it_cpu_seconds)
      .add(e.sp_return_code)
      .add(e.sp_cpu_seconds)
      .add_text(e.run_id, 2)
      .add(e.vfru_used);
  if (e.it_ran == 1 || e.sp_ran == 1) {
    items.add_text(e.account_no, 2).add_text(e.project_id, 2);
    ctx.write(unit, long_line_1, items);
    const void *const names[] = {e.project_name, e.user_name};
    ctx.write_text(unit, long_line_2, names);
  } else {
    ctx.write(unit, short_line, items);
  }
  const void *const file[] = {e.input_file_name};
  ctx.write_text(unit, input_file_line, file);
}

void write_run_log_closing(report_context &ctx, std::int64_t runs, std::int64_t abnormal,
                           double vfru_total) {
  const std::int32_t unit = ctx.units().detail;
  write_blank_line(ctx, unit);
  item_list counts;
  counts.add(runs).add(abnormal);
  ctx.write(unit, closing_runs_line, counts);
  item_list vfru;
  vfru.add(vfru_total);
  ctx.write(unit, closing_vfru_line, vfru);
}

}  // namespace zacc::reports
