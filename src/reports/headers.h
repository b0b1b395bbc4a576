// Lines shared by all reports: the page-eject and blank lines, the three
// headers, and the two clock-time forms of a number of CPU seconds.
#ifndef ZACC_REPORTS_HEADERS_H
#define ZACC_REPORTS_HEADERS_H

#include <cstdint>

#include "reports/report_context.h"

namespace zacc::reports {

void write_page_eject(report_context &ctx, std::int32_t unit);
void write_blank_line(report_context &ctx, std::int32_t unit);
void write_opening_header(report_context &ctx, std::int32_t unit);
void write_summary_page_header(report_context &ctx, std::int32_t unit);
// `name` is 8 text words.
void write_identifier_header(report_context &ctx, std::int32_t unit, const std::int64_t *name);

// Adds month, day, year to `items`.
void add_date(item_list &items, const date_triple &date);
// Adds the two dates of the report period to `items`.
void add_report_period(item_list &items, const header_values &h);

struct day_clock {
  std::int64_t days, hours, minutes;
  double seconds;
};
struct hour_clock {
  std::int64_t hours, minutes;
  double seconds;
};
// Whole minutes, hours and days are truncated; the seconds keep their
// fraction and are rounded only when printed (no carry into the minutes).
day_clock to_day_clock(double seconds);
hour_clock to_hour_clock(double seconds);

}  // namespace zacc::reports

#endif
