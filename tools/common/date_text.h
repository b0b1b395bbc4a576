// Calendar dates as people write them on a command line, read the same way
// by every tool.
#ifndef ZACC_TOOLS_COMMON_DATE_TEXT_H
#define ZACC_TOOLS_COMMON_DATE_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zacc::tools {

struct calendar_date {
  std::int32_t year = 0;
  std::uint32_t month = 0;  // 1 to 12
  std::uint32_t day = 0;    // 1 to the month's last
  friend bool operator==(const calendar_date &, const calendar_date &) = default;
};

// What the tools accept, for help and messages.
inline constexpr std::string_view date_forms =
    "YYYY-MM-DD, YYYY-M-D, YYYYMMDD, M/D/YYYY, today, now, yesterday, now-Nh or now-Nhours, now-Nd "
    "or now-Ndays, now-Nw or now-Nweeks";

// A date read from text, or why the text is not one (a phrase that names
// an accepted form, for a message after the option's name).
struct date_reading {
  std::optional<calendar_date> date;
  std::string problem;
  std::uint32_t hour = 0;  // of read_today: the hour of the clock, 0 to 23
};

// Reads YYYY-M-D (month and day of one or two digits), YYYYMMDD, M/D/YYYY,
// or a day relative to `today`: "today" and "now" (the same day),
// "yesterday", "now-N" followed by "h", "hour" or "hours", "d", "day" or
// "days", or "w", "week" or "weeks": the day of the moment N hours, days or
// weeks before the hour `hour` of `today` (now-36hours at 10:00 is the day
// before yesterday).
// Years have four digits, 0001 to 9999; a two-digit year is refused as
// ambiguous, and so is a day the calendar does not have.
date_reading read_date(std::string_view text, const calendar_date &today, std::uint32_t hour);

// The same without the words relative to today (the today of ZACC_TODAY).
date_reading read_absolute_date(std::string_view text);

// A month, written as the absolute days are without their day: YYYY-MM,
// YYYY-M, YYYYMM, M/YYYY (and MM/YYYY). The year and month, or why not.
struct month_reading {
  std::optional<std::pair<std::int32_t, std::uint32_t>> month;
  std::string problem;
};
month_reading read_month(std::string_view text);

// Days since 1970-01-01 and back.
std::int64_t days_since_epoch(const calendar_date &d);
calendar_date date_of_days(std::int64_t days);

// Today: the value of ZACC_TODAY when set (for tests: it pins the day the
// relative words count from; YYYY-MM-DDTHH pins the hour too, else 0),
// else the local clock's date and hour. `problem` is set when ZACC_TODAY
// is not a date.
date_reading read_today(const char *zacc_today);

// The text "YYYY-MM-DD" of a date.
std::string iso_text(const calendar_date &d);

}  // namespace zacc::tools

#endif
