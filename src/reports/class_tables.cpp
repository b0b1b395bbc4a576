#include "reports/class_tables.h"

#include "reports/class_tables_layouts.h"
#include "reports/headers.h"

namespace zacc::reports {

namespace {

using namespace class_tables_layouts;

// Fills four value items: 90061.5 seconds gives 1 day, 1 hour, 1 minute and 1.5 seconds.
void add_day_clock(item_list &items, double seconds) {
  const day_clock t = to_day_clock(seconds);
  items.add(t.days).add(t.hours).add(t.minutes).add(t.seconds);
}

// Fills three value items, with days left in the hours: 90061.5 seconds gives 25, 1 and 1.5.
void add_hour_clock(item_list &items, double seconds) {
  const hour_clock t = to_hour_clock(seconds);
  items.add(t.hours).add(t.minutes).add(t.seconds);
}

}  // namespace

void write_identifier_class_table(report_context &ctx, const std::int64_t *name,
                                  const stats::identifier_class_stats &s) {
  const std::int32_t unit = ctx.units().detail;
  write_identifier_header(ctx, unit, name);
  ctx.write(unit, identifier_heading);
  for (int c = 1; c <= stats::run_class_count; ++c) {
    item_list row;
    row.add_text(stats::class_word(c), 1);
    for (std::size_t k = 0; k < stats::run_step_count; ++k) {
      if (c > stats::shown_classes[k]) continue;
      const stats::step_class_stats &step = s.steps[k];
      row.add(step.runs[c]).add(step.cpu_avg[c]).add(step.cpu_max[c]).add(step.cpu_min[c]);
    }
    if (c <= stats::sp_class_count) row.add(s.link_runs[c]).add(s.oldmod_runs[c]);
    ctx.write(unit, identifier_row, row);
  }
  item_list totals;
  for (const stats::step_class_stats &step : s.steps) {
    totals.add(step.runs_total);
    add_hour_clock(totals, step.cpu_total);
  }
  totals.add(s.link_runs_total).add(s.oldmod_runs_total);
  ctx.write(unit, identifier_totals, totals);
}

namespace {

// A step's table of the summary: its heading, a row per class it shows,
// the separator and its totals; the links and old modules with the
// simulation program's.
template <class Heading, class Separator>
void write_summary_step(report_context &ctx, const stats::grand_class_stats &g, std::size_t k,
                        const Heading &heading, const Separator &separator) {
  const std::int32_t unit = ctx.units().summary;
  const stats::grand_step_stats &s = g.steps[k];
  const bool modules = k == stats::sp_step;
  ctx.write(unit, heading);
  for (int c = 1; c <= stats::shown_classes[k]; ++c) {
    item_list row;
    row.add_text(stats::class_word(c), 1)
        .add(s.runs[c])
        .add(s.avg_runs[c])
        .add(s.most_runs[c])
        .add(s.fewest_runs[c])
        .add(s.cpu_avg[c])
        .add(s.cpu_max[c])
        .add(s.cpu_min[c]);
    if (modules) row.add(g.link_runs[c]).add(g.oldmod_runs[c]);
    ctx.write(unit, summary_row, row);
  }
  ctx.write(unit, separator);
  item_list total;
  total.add(s.runs_total);
  add_day_clock(total, s.cpu_total);
  if (modules) total.add(g.link_runs_total).add(g.oldmod_runs_total);
  ctx.write(unit, summary_total, total);
}

}  // namespace

void write_summary_class_tables(report_context &ctx, const stats::grand_class_stats &g) {
  const std::int32_t unit = ctx.units().summary;
  write_page_eject(ctx, unit);
  write_summary_page_header(ctx, unit);
  write_summary_step(ctx, g, stats::it_step, summary_it_heading, summary_it_separator);
  write_summary_step(ctx, g, stats::sp_step, summary_sp_heading, summary_sp_separator);
}

}  // namespace zacc::reports
