/*
 * Turns class statistics into table lines by filling an item list and writing it under a matching
 * layout. The order of the add calls is the column order, and a list may stop early: output then
 * ends at the first value without an item. Tables with fewer columns share a layout with wider
 * ones that way.
 */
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
    row.add_text(stats::class_word(c), 1)
        .add(s.it_runs[c])
        .add(s.it_cpu_avg[c])
        .add(s.it_cpu_max[c])
        .add(s.it_cpu_min[c]);
    // Classes above sp_class_count have no simulation figures. Their row stops after 5 of the
    // layout's 11 values, leaving the rest of the line unwritten.
    if (c <= stats::sp_class_count) {
      row.add(s.sp_runs[c])
          .add(s.sp_cpu_avg[c])
          .add(s.sp_cpu_max[c])
          .add(s.sp_cpu_min[c])
          .add(s.link_runs[c])
          .add(s.oldmod_runs[c]);
    }
    ctx.write(unit, identifier_row, row);
  }
  // All 10 values are needed: with one missing, output would stop before the closing rule and
  // blank lines.
  item_list totals;
  totals.add(s.it_runs_total);
  add_hour_clock(totals, s.it_cpu_total);
  totals.add(s.sp_runs_total);
  add_hour_clock(totals, s.sp_cpu_total);
  totals.add(s.link_runs_total).add(s.oldmod_runs_total);
  ctx.write(unit, identifier_totals, totals);
}

void write_summary_class_tables(report_context &ctx, const stats::grand_class_stats &g) {
  const std::int32_t unit = ctx.units().summary;
  // The eject must come first, because the summary page header carries no carriage control of its
  // own.
  write_page_eject(ctx, unit);
  write_summary_page_header(ctx, unit);

  ctx.write(unit, summary_it_heading);
  for (int c = 1; c <= stats::run_class_count; ++c) {
    // These 8 items end the row before the two link and oldmod columns of summary_row.
    item_list row;
    row.add_text(stats::class_word(c), 1)
        .add(g.grand_it_runs[c])
        .add(g.avg_it_runs[c])
        .add(g.most_it_runs[c])
        .add(g.fewest_it_runs[c])
        .add(g.grand_it_cpu_avg[c])
        .add(g.grand_it_cpu_max[c])
        .add(g.grand_it_cpu_min[c]);
    ctx.write(unit, summary_row, row);
  }
  ctx.write(unit, summary_it_separator);
  // Five items end this line after the clock's caption; the simulation total passes seven, adding
  // the link and oldmod counts.
  item_list it_total;
  it_total.add(g.grand_it_runs_total);
  add_day_clock(it_total, g.grand_it_cpu_total);
  ctx.write(unit, summary_total, it_total);

  ctx.write(unit, summary_sp_heading);
  for (int c = 1; c <= stats::sp_class_count; ++c) {
    item_list row;
    row.add_text(stats::class_word(c), 1)
        .add(g.grand_sp_runs[c])
        .add(g.avg_sp_runs[c])
        .add(g.most_sp_runs[c])
        .add(g.fewest_sp_runs[c])
        .add(g.grand_sp_cpu_avg[c])
        .add(g.grand_sp_cpu_max[c])
        .add(g.grand_sp_cpu_min[c])
        .add(g.grand_link_runs[c])
        .add(g.grand_oldmod_runs[c]);
    ctx.write(unit, summary_row, row);
  }
  ctx.write(unit, summary_sp_separator);
  item_list sp_total;
  sp_total.add(g.grand_sp_runs_total);
  add_day_clock(sp_total, g.grand_sp_cpu_total);
  sp_total.add(g.grand_link_runs_total).add(g.grand_oldmod_runs_total);
  ctx.write(unit, summary_total, sp_total);
}

}  // namespace zacc::reports
