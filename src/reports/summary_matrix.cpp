#include "reports/summary_matrix.h"

#include "reports/headers.h"
#include "reports/summary_matrix_layouts.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/format/text_words.h"

namespace zacc::reports {

namespace {

using namespace summary_matrix_layouts;

constexpr std::size_t heading_words = 4;

// The heading of each ID kind, by kind number; kinds outside 1 to 5 get
// blanks (row 0).
constexpr auto id_kind_headings = [] {
  // Kind numbers index this table directly; a number beyond its size would fail to compile, as the
  // table is built in a constant expression.
  std::array<format::text_words<heading_words>, format::identifier_kinds.size() + 1> out{};
  out[0] = format::make_text_words<heading_words>("");
  for (const format::identifier_kind &k : format::identifier_kinds)
    out[static_cast<std::size_t>(k.number)] = format::make_text_words<heading_words>(k.heading);
  return out;
}();

}  // namespace

void summary_matrix::write_heading(report_context &ctx) {
  const std::int32_t unit = ctx.units().summary;
  const std::size_t kind =
      format::is_identifier_kind(id_kind_) ? static_cast<std::size_t>(id_kind_) : 0;
  ctx.write(unit, heading_line_1);
  ctx.write(unit, heading_line_2);
  write_blank_line(ctx, unit);
  ctx.write(unit, heading_line_4);
  item_list heading;
  heading.add_text(id_kind_headings[kind].data(), heading_words);
  ctx.write(unit, heading_line_5, heading);
  ctx.write(unit, heading_line_6);
  write_blank_line(ctx, unit);
}

void summary_matrix::write_row(report_context &ctx, const matrix_row_values &row,
                               std::int64_t processed_count) {
  const std::int32_t unit = ctx.units().summary;
  ++line_count_;
  if (line_count_ > ctx.units().page_length) {
    write_page_eject(ctx, unit);
    write_heading(ctx);
    line_count_ = 7;
  } else if (processed_count % 10 == 0) {
    write_blank_line(ctx, unit);
  }

  item_list items;
  items.add_text(row.name, 8);
  for (std::int64_t v : row.it_runs) items.add(v);
  for (std::int64_t v : row.sp_runs) items.add(v);
  items.add(row.sp_total())
      .add(row.vfru_total)
      .add(row.sp_cpu_total)
      .add(row.run_count)
      .add(row.abnormal_count);
  ctx.write(unit, row_line, items);
}

void matrix_totals::add(const matrix_row_values &row) {
  for (std::size_t i = 0; i < it_runs.size(); ++i) it_runs[i] += row.it_runs[i];
  for (std::size_t i = 0; i < sp_runs.size(); ++i) sp_runs[i] += row.sp_runs[i];
  records += row.sp_total() + row.short_count;
  vfru_total += row.vfru_total;
  log_vfru_total += row.log_vfru_total;
  sp_cpu_total += row.sp_cpu_total;
  run_count += row.run_count;
  abnormal_count += row.abnormal_count;
}

void summary_matrix::write_closing(report_context &ctx, std::int64_t id_count,
                                   const matrix_totals &totals) {
  const std::int32_t unit = ctx.units().summary;
  ctx.write(unit, separator_line);
  write_blank_line(ctx, unit);
  item_list items;
  items.add(id_count);
  for (std::int64_t v : totals.it_runs) items.add(v);
  for (std::int64_t v : totals.sp_runs) items.add(v);
  items.add(totals.records)
      .add(totals.log_vfru_total)
      .add(totals.sp_cpu_total)
      .add(totals.run_count)
      .add(totals.abnormal_count);
  ctx.write(unit, totals_line, items);
  ctx.write(unit, legend);
}

}  // namespace zacc::reports
