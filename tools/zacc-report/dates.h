// Dates on the command line and as the library takes them, and the report
// periods the command line can name.
#ifndef ZACC_REPORT_DATES_H
#define ZACC_REPORT_DATES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/date_text.h"

namespace zacc::report_tool {

// Month, day, year, in the order of the library's date triples. All zero
// stands for "no date" (no period test, or an unknown file period).
struct date {
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t year = 0;
  friend bool operator==(const date &, const date &) = default;
};

using date_pair = std::pair<date, date>;

// The library's date key: year * 10000 + month * 100 + day (wrapping, as
// the library forms it from record fields).
std::int64_t date_key(const date &d);

date date_of(const tools::calendar_date &d);

// The first and last day of a month written YYYY-MM (or YYYY-M), or of a
// year written YYYY; else `problem` says why not.
std::optional<date_pair> read_month(std::string_view text, std::string &problem);
std::optional<date_pair> read_year(std::string_view text, std::string &problem);
// The calendar month that holds `day`, or the one before it.
date_pair month_of(const tools::calendar_date &day);
date_pair month_before(const tools::calendar_date &day);

// The report period as the command line gives it: nothing (no period
// test), or two ends of which one may be open, to be taken from the file
// period.
struct period_ends {
  std::optional<date> from;
  std::optional<date> to;
};

// The period of the library call: an open end is the file period's end;
// when the file has no period, an open end means no period test (zeros).
date_pair call_period(const period_ends &ends, const std::optional<date_pair> &file_period);

// The period the survey tests identifiers against before the file period
// is known: an open end is the given file period's (`given_file_period`),
// else it reaches past every date key, which selects the same records as
// the file period's end would.
date_pair survey_period(const period_ends &ends, const std::optional<date_pair> &given_file_period);

}  // namespace zacc::report_tool

#endif
