#include "common/date_text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace zacc::tools {

namespace {

using namespace std::chrono;

constexpr std::string_view absolute_forms = "YYYY-MM-DD, YYYY-M-D, YYYYMMDD or M/D/YYYY";
constexpr std::string_view two_digit_year =
    "a two-digit year is ambiguous; write all four digits, as in 1/5/2024 or 2024-01-05";
constexpr std::array<std::string_view, 12> month_names{
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// The suffixes of now-N, with the hours each stands for.
struct time_unit {
  std::string_view suffix;
  std::int64_t hours;
};
constexpr std::int64_t hours_per_day = 24;
constexpr std::array<time_unit, 9> time_units{{{"hours", 1},
                                               {"hour", 1},
                                               {"h", 1},
                                               {"days", hours_per_day},
                                               {"day", hours_per_day},
                                               {"d", hours_per_day},
                                               {"weeks", 7 * hours_per_day},
                                               {"week", 7 * hours_per_day},
                                               {"w", 7 * hours_per_day}}};
// More days back than the calendar of four-digit years holds (in hours,
// some nine hundred years).
constexpr std::size_t max_back_digits = 7;
constexpr std::string_view month_forms = "YYYY-MM, YYYY-M, YYYYMM or M/YYYY";

// False for empty text, which is how a part left out, as in "2024--05", is refused.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The caller must have checked that these are digits, and few enough: up to nine always fit in 32
// bits.
std::uint32_t number(std::string_view digits) {
  std::uint32_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<std::uint32_t>(c - '0');
  return v;
}

// Splits "a<sep>b<sep>c" into exactly three parts.
bool split3(std::string_view s, char sep, std::array<std::string_view, 3> &parts) {
  // "1/5/2024" gives "1", "5" and "2024", all views into the caller's text. The last part must
  // hold no further separator, so "1/5/2024/" fails.
  for (int i = 0; i < 2; ++i) {
    const auto at = s.find(sep);
    if (at == std::string_view::npos) return false;
    parts[i] = s.substr(0, at);
    s.remove_prefix(at + 1);
  }
  parts[2] = s;
  return s.find(sep) == std::string_view::npos;
}

date_reading refused(std::string problem) { return {std::nullopt, std::move(problem)}; }

// Lists the relative forms only to callers that accept them.
date_reading not_a_date(bool relative_too) {
  return refused("not a date (write " + std::string(relative_too ? date_forms : absolute_forms) +
                 ")");
}

// The date of year, month and day as written; refused when the calendar
// has no such day.
date_reading checked(std::string_view y, std::string_view m, std::string_view d) {
  const calendar_date date{static_cast<std::int32_t>(number(y)), number(m), number(d)};
  // The chrono calendar does have a year 0, so it has to be ruled out by hand.
  if (date.year == 0) return refused("there is no year 0 (years run from 0001 to 9999)");
  if (date.month < 1 || date.month > 12)
    return refused("there is no month " + std::to_string(date.month));
  // The month must be known to be valid by now: both the last day and the name in month_names
  // depend on it. For 2023-02-29 the last day is 28, and the answer reads "February 2023 has no
  // day 29 (it has 28)".
  const year_month_day_last last{year{date.year} / month{date.month} / std::chrono::last};
  const auto days_in_month = static_cast<unsigned>(last.day());
  if (date.day < 1 || date.day > days_in_month)
    return refused(std::string(month_names[date.month - 1]) + " " + std::to_string(date.year) +
                   " has no day " + std::to_string(date.day) + " (it has " +
                   std::to_string(days_in_month) + ")");
  return {date, {}};
}

// Month and day of one or two digits, a year of four.
bool month_day_digits(std::string_view m, std::string_view d) {
  return all_digits(m) && all_digits(d) && m.size() <= 2 && d.size() <= 2;
}

date_reading read_numeric(std::string_view text, bool relative_too) {
  std::array<std::string_view, 3> p;
  if (split3(text, '-', p)) {
    // Digits are checked before the year's length, so that "24-1-5" is told about its two-digit
    // year while "ab-1-5" is simply not a date.
    if (!month_day_digits(p[1], p[2]) || !all_digits(p[0])) return not_a_date(relative_too);
    if (p[0].size() == 2) return refused(std::string(two_digit_year));
    if (p[0].size() != 4) return not_a_date(relative_too);
    return checked(p[0], p[1], p[2]);
  }
  if (split3(text, '/', p)) {
    if (!month_day_digits(p[0], p[1]) || !all_digits(p[2])) return not_a_date(relative_too);
    if (p[2].size() == 2) return refused(std::string(two_digit_year));
    if (p[2].size() != 4) return not_a_date(relative_too);
    return checked(p[2], p[0], p[1]);
  }
  if (all_digits(text) && text.size() == 8)
    return checked(text.substr(0, 4), text.substr(4, 2), text.substr(6, 2));
  // Six digits, as in "240105", are taken for a date with a two-digit year.
  if (all_digits(text) && text.size() == 6) return refused(std::string(two_digit_year));
  return not_a_date(relative_too);
}

// The day of the moment `hours` before the hour `hour` of `today`.
date_reading hours_before(const calendar_date &today, std::uint32_t hour, std::int64_t hours) {
  const std::int64_t first = days_since_epoch({1, 1, 1});
  const std::int64_t at = days_since_epoch(today) * hours_per_day + hour - hours;
  // Rounded down, before the epoch too.
  const std::int64_t day = (at >= 0 ? at : at - (hours_per_day - 1)) / hours_per_day;
  if (day < first) return refused("that is before the year 0001");
  return {date_of_days(day), {}};
}

// "now-N<unit>": N hours, days or weeks back, in hours; nullopt when the
// text is not of that form.
std::optional<std::int64_t> hours_back(std::string_view text) {
  constexpr std::string_view prefix = "now-";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  text.remove_prefix(prefix.size());
  for (const time_unit &unit : time_units) {
    const std::string_view suffix = unit.suffix;
    if (text.size() <= suffix.size() || text.substr(text.size() - suffix.size()) != suffix)
      continue;
    const std::string_view n = text.substr(0, text.size() - suffix.size());
    if (!all_digits(n) || n.size() > max_back_digits) return std::nullopt;
    return number(n) * unit.hours;
  }
  return std::nullopt;
}

}  // namespace

// Day 0 is 1970-01-01 and earlier days are negative. The date must exist in the calendar.
std::int64_t days_since_epoch(const calendar_date &d) {
  return sys_days{year{d.year} / month{d.month} / day{d.day}}.time_since_epoch().count();
}

// The inverse of days_since_epoch.
calendar_date date_of_days(std::int64_t days) {
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day())};
}

date_reading read_date(std::string_view text, const calendar_date &today, std::uint32_t hour) {
  if (text == "today" || text == "now") return {today, {}};
  if (text == "yesterday") return hours_before(today, 0, hours_per_day);
  if (const auto n = hours_back(text)) return hours_before(today, hour, *n);
  return read_numeric(text, true);
}

date_reading read_absolute_date(std::string_view text) { return read_numeric(text, false); }

month_reading read_month(std::string_view text) {
  // The day forms without their day: the day put back as the first.
  std::string as_day;
  const auto count = [text](char c) { return std::count(text.begin(), text.end(), c); };
  if (count('-') == 1 && count('/') == 0) {
    as_day = std::string(text) + "-1";
  } else if (count('/') == 1 && count('-') == 0) {
    const auto slash = text.find('/');
    as_day = std::string(text.substr(0, slash)) + "/1" + std::string(text.substr(slash));
  } else if (all_digits(text) && text.size() == 6) {
    as_day = std::string(text) + "01";
  }
  const date_reading day = as_day.empty() ? not_a_date(false) : read_numeric(as_day, false);
  if (day.date) return {std::pair{day.date->year, day.date->month}, {}};
  if (day.problem.starts_with("not a date") ||
      day.problem.find(" has no day ") != std::string::npos)
    return {std::nullopt, "not a month (write " + std::string(month_forms) + ", as in 2024-03)"};
  return {std::nullopt, day.problem};
}

date_reading read_today(const char *zacc_today) {
  if (zacc_today != nullptr) {
    // The date, and the hour that relative hours count from after a T.
    const std::string_view given(zacc_today);
    const auto t = given.find('T');
    const std::string_view hour = t == std::string_view::npos ? "" : given.substr(t + 1);
    date_reading r = read_absolute_date(given.substr(0, t));
    if (r.date && t != std::string_view::npos) {
      if (all_digits(hour) && hour.size() <= 2 && number(hour) < hours_per_day) {
        r.hour = number(hour);
      } else {
        r = refused("the hour after T must be 0 to 23");
      }
    }
    if (!r.date)
      r.problem = "ZACC_TODAY: bad date \"" + std::string(zacc_today) + "\": " + r.problem;
    return r;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return {calendar_date{local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
                        static_cast<std::uint32_t>(local.tm_mday)},
          {},
          static_cast<std::uint32_t>(local.tm_hour)};
}

std::string iso_text(const calendar_date &d) {
  char text[16];
  // Padded with zeros, so year 5 gives "0005-01-02" and four-digit years sort as text in date
  // order.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year), d.month, d.day);
  return text;
}

}  // namespace zacc::tools
