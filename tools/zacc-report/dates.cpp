#include "dates.h"

#include <chrono>
#include <limits>

#include "zacc/format/date_key.h"

namespace zacc::report_tool {

namespace {

using namespace std::chrono;

// Dates whose keys are the smallest and largest a key can be: the open
// ends of the survey's period test (a key wraps as the library's does).
constexpr date earliest_key_date{-58, -8, -922337203685477};
// 922337203685477 * 10000 + 58 * 100 + 7 is 9223372036854775807, the largest 64-bit integer; the
// date above reaches the smallest the same way, ending in 808 by its day of -8.
constexpr date latest_key_date{58, 7, 922337203685477};

// Empty text is refused, so "2024-" has no month.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Has no overflow check: callers pass at most four digits, already tested.
std::int64_t number(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// A year of four digits, 0001 to 9999.
std::optional<std::int64_t> four_digit_year(std::string_view text, std::string &problem) {
  // Tested before the general form, so that "24" gets the more helpful message.
  if (all_digits(text) && text.size() == 2) {
    problem = "a two-digit year is ambiguous; write all four digits, as in 2024";
    return std::nullopt;
  }
  if (!all_digits(text) || text.size() != 4 || number(text) == 0) {
    problem = "not a year of four digits, 0001 to 9999";
    return std::nullopt;
  }
  return number(text);
}

// The calendar supplies the last day, leap years included: 2024 and 2 give 2024-02-29. The month
// must be 1 to 12.
date_pair whole_month(std::int64_t y, std::int64_t m) {
  const year_month_day_last last{year{static_cast<int>(y)} / month{static_cast<unsigned>(m)} /
                                 std::chrono::last};
  return {date{m, 1, y}, date{m, static_cast<unsigned>(last.day()), y}};
}

}  // namespace

std::int64_t date_key(const date &d) { return format::date_key(d.month, d.day, d.year); }

date date_of(const tools::calendar_date &d) { return date{d.month, d.day, d.year}; }

std::optional<date_pair> read_month(std::string_view text, std::string &problem) {
  const tools::month_reading r = tools::read_month(text);
  if (!r.month) {
    problem = r.problem;
    return std::nullopt;
  }
  return whole_month(r.month->first, r.month->second);
}

std::optional<date_pair> read_year(std::string_view text, std::string &problem) {
  const auto y = four_digit_year(text, problem);
  if (!y) return std::nullopt;
  return date_pair{date{1, 1, *y}, date{12, 31, *y}};
}

date_pair month_of(const tools::calendar_date &day) { return whole_month(day.year, day.month); }

date_pair month_before(const tools::calendar_date &day) {
  return day.month == 1 ? whole_month(day.year - 1, 12) : whole_month(day.year, day.month - 1);
}

date_pair call_period(const period_ends &ends, const std::optional<date_pair> &file_period) {
  if (!ends.from && !ends.to) return {};
  if (ends.from && ends.to) return {*ends.from, *ends.to};
  // With one end open: from 2024-03-01 and a file period ending 2024-06-30 give 2024-03-01 to
  // 2024-06-30.
  if (!file_period) return {};
  return {ends.from.value_or(file_period->first), ends.to.value_or(file_period->second)};
}

date_pair survey_period(const period_ends &ends,
                        const std::optional<date_pair> &given_file_period) {
  if (!ends.from && !ends.to) return {};
  if (given_file_period) return call_period(ends, given_file_period);
  return {ends.from.value_or(earliest_key_date), ends.to.value_or(latest_key_date)};
}

}  // namespace zacc::report_tool
