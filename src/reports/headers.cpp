#include "reports/headers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zacc::reports {

namespace {

constexpr auto page_eject = layout_of<"A1">();
constexpr auto blank_line = layout_of<"1X">();
constexpr auto opening_line_1 =
    layout_of<R"~(A1,"  FOR SITEID: ",4A4,2X,"VERSION: ",2A4,2X,"PLATFORM: ",2A4)~">();
constexpr auto summary_line_1 =
    layout_of<R"~("  FOR SITEID: ",4A4,2X,"RELEASE: ",2A4,2X,"VERSION: ",2A4)~">();
constexpr auto report_period_line =
    layout_of<R"~("  REPORT FOR: ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)~">();
constexpr auto file_period_line = layout_of<
    R"~("  ACCOUNTING FILE COVERS THE PERIOD: ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)~">();
constexpr auto identifier_line_1 = layout_of<R"~(A1,30X,"ID IS: ",8A4)~">();
constexpr auto identifier_line_2 =
    layout_of<R"~(27X,"FROM ",I2,"/",I2,"/",I4," TO ",I2,"/",I2,"/",I4)~">();

void write_periods(report_context &ctx, std::int32_t unit) {
  const header_values &h = ctx.header();
  item_list items;
  add_report_period(items, h);
  ctx.write(unit, report_period_line, items);
  item_list file;
  add_date(file, h.file_first);
  add_date(file, h.file_last);
  ctx.write(unit, file_period_line, file);
}

// The most whole minutes whose seconds (60 times as many) an integer holds:
// the largest double not above INT64_MAX / 60.
constexpr double max_clock_minutes = 153722867280912928.0;
static_assert(static_cast<std::int64_t>(max_clock_minutes) <= INT64_MAX / 60);
static_assert(max_clock_minutes + 32.0 > static_cast<double>(INT64_MAX / 60));

// Whole minutes of S, truncated toward zero (impossible sizes for sums of
// accepted CPU seconds aside). Minutes beyond what a clock's seconds can be
// counted in are held at that limit, and every field of such a clock is too
// wide to print; a value of 9.0e18 minutes or more, or not a number, gives 0.
std::int64_t whole_minutes(double seconds) {
  const double m = seconds / 60.0;
  if (!(std::fabs(m) < 9.0e18)) return 0;
  return static_cast<std::int64_t>(std::clamp(m, -max_clock_minutes, max_clock_minutes));
}

}  // namespace

void add_date(item_list &items, const date_triple &date) {
  items.add(date[0]).add(date[1]).add(date[2]);
}

void add_report_period(item_list &items, const header_values &h) {
  add_date(items, h.report_from);
  add_date(items, h.report_to);
}

void write_page_eject(report_context &ctx, std::int32_t unit) {
  item_list items;
  items.add_char(ctx.carriage_control());
  ctx.write(unit, page_eject, items);
}

void write_blank_line(report_context &ctx, std::int32_t unit) { ctx.write(unit, blank_line); }

void write_opening_header(report_context &ctx, std::int32_t unit) {
  const header_values &h = ctx.header();
  item_list items;
  items.add_char(ctx.carriage_control())
      .add_text(h.site_id_words.data(), 4)
      .add_text(h.version_words.data(), 2)
      .add_text(h.platform_words.data(), 2);
  ctx.write(unit, opening_line_1, items);
  write_periods(ctx, unit);
  write_blank_line(ctx, unit);
  write_blank_line(ctx, unit);
}

void write_summary_page_header(report_context &ctx, std::int32_t unit) {
  const header_values &h = ctx.header();
  item_list items;
  items.add_text(h.site_id_words.data(), 4)
      .add_text(h.version_words.data(), 2)
      .add_text(h.platform_words.data(), 2);
  ctx.write(unit, summary_line_1, items);
  write_periods(ctx, unit);
}

void write_identifier_header(report_context &ctx, std::int32_t unit, const std::int64_t *name) {
  item_list first;
  first.add_char(ctx.carriage_control()).add_text(name, 8);
  ctx.write(unit, identifier_line_1, first);
  item_list dates;
  add_report_period(dates, ctx.header());
  ctx.write(unit, identifier_line_2, dates);
  write_blank_line(ctx, unit);
  write_blank_line(ctx, unit);
}

day_clock to_day_clock(double seconds) {
  const std::int64_t m = whole_minutes(seconds);
  const std::int64_t h = m / 60;
  const std::int64_t d = h / 24;
  return {d, h - 24 * d, m - 60 * h, seconds - static_cast<double>(60 * m)};
}

hour_clock to_hour_clock(double seconds) {
  const std::int64_t m = whole_minutes(seconds);
  const std::int64_t h = m / 60;
  return {h, m - 60 * h, seconds - static_cast<double>(60 * m)};
}

}  // namespace zacc::reports
