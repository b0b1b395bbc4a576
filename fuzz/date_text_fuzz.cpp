// Fuzz target: the dates and periods people write on the command line, read
// by the tools' one date reader (common/date_text.h) and zacc-report's
// month and year spans (dates.h). Input: 3 bytes choosing the day that
// relative dates count from, then the text. Besides surviving, every
// reading must be a date the calendar has in 0001 to 9999 or a refusal with
// a reason, never both; an accepted text reads the same as its ISO text;
// relative hours, days and weeks count back from the hour of today; a month
// or year span runs from its first day to its last.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/date_text.h"
#include "zacc-report/dates.h"

namespace {

using namespace std::chrono;
using zacc::tools::calendar_date;
using zacc::tools::date_reading;

[[noreturn]] void fail(const char *what, std::string_view text) {
  std::fprintf(stderr, "date fuzz: %s: \"%.*s\"\n", what, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

bool in_calendar(const calendar_date &d) {
  const year_month_day ymd{year{d.year}, month{d.month}, day{d.day}};
  return ymd.ok() && d.year >= 1 && d.year <= 9999;
}

bool same(const calendar_date &a, const zacc::report_tool::date &b) {
  return a.year == b.year && static_cast<std::int64_t>(a.month) == b.month &&
         static_cast<std::int64_t>(a.day) == b.day;
}

// One reading: a date or a reason, and an accepted date reads back the same
// from its ISO text.
void check_reading(const date_reading &r, std::string_view text) {
  if (r.date.has_value() == !r.problem.empty()) fail("a date and a reason, or neither", text);
  if (!r.date) return;
  if (!in_calendar(*r.date)) fail("accepted a day the calendar lacks", text);
  const std::string iso = zacc::tools::iso_text(*r.date);
  const date_reading again = zacc::tools::read_absolute_date(iso);
  if (!again.date || !(*again.date == *r.date)) fail("the ISO text reads otherwise", text);
  const calendar_date back = zacc::tools::date_of_days(zacc::tools::days_since_epoch(*r.date));
  if (!(back == *r.date)) fail("days since the epoch do not come back", text);
}

// Whether `text` is "now-N" with a unit of hours, days or weeks, and the
// hours.
bool relative_hours(std::string_view text, std::int64_t &n) {
  if (text.substr(0, 4) != "now-") return false;
  std::size_t digits = 4;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const std::string_view unit = text.substr(digits);
  std::int64_t hours_a_unit = 0;
  if (unit == "h" || unit == "hour" || unit == "hours") hours_a_unit = 1;
  if (unit == "d" || unit == "day" || unit == "days") hours_a_unit = 24;
  if (unit == "w" || unit == "week" || unit == "weeks") hours_a_unit = 7 * 24;
  if (digits == 4 || hours_a_unit == 0) return false;
  if (digits - 4 > 7) return false;
  n = std::strtoll(std::string(text.substr(4, digits - 4)).c_str(), nullptr, 10) * hours_a_unit;
  return true;
}

void check_span(const std::optional<zacc::report_tool::date_pair> &span, const std::string &problem,
                std::string_view text, bool whole_year) {
  if (span.has_value() == !problem.empty()) fail("a span and a reason, or neither", text);
  if (!span) return;
  const auto &[first, last] = *span;
  const calendar_date f{static_cast<std::int32_t>(first.year),
                        static_cast<std::uint32_t>(first.month),
                        static_cast<std::uint32_t>(first.day)};
  const calendar_date l{static_cast<std::int32_t>(last.year),
                        static_cast<std::uint32_t>(last.month),
                        static_cast<std::uint32_t>(last.day)};
  if (!in_calendar(f) || !in_calendar(l)) fail("a span end the calendar lacks", text);
  if (first.day != 1 || first.year != last.year ||
      (whole_year ? first.month != 1 || last.month != 12 : first.month != last.month))
    fail("a span that is not one whole month or year", text);
  const calendar_date next = zacc::tools::date_of_days(zacc::tools::days_since_epoch(l) + 1);
  if (next.day != 1 || (whole_year && next.month != 1))
    fail("a span that stops before its last day", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) return -1;
  // Today: any day from 0001-01-01 to 9999-12-31 (3 652 059 days).
  const std::int64_t first_day = zacc::tools::days_since_epoch({1, 1, 1});
  const std::int64_t offset = data[0] | data[1] << 8 | data[2] << 16;
  const calendar_date today = zacc::tools::date_of_days(first_day + offset % 3652059);
  const std::string_view text(reinterpret_cast<const char *>(data + 3), size - 3);
  const auto hour = static_cast<std::uint32_t>(data[0] % 24);

  const date_reading relative = zacc::tools::read_date(text, today, hour);
  check_reading(relative, text);
  const date_reading absolute = zacc::tools::read_absolute_date(text);
  check_reading(absolute, text);
  if (absolute.date && !(relative.date && *relative.date == *absolute.date))
    fail("an absolute date reads otherwise among the relative ones", text);

  std::int64_t n = 0;
  if (text == "today" || text == "now") {
    if (!relative.date || !(*relative.date == today)) fail("today is not today", text);
  } else if (text == "yesterday" || relative_hours(text, n)) {
    // Yesterday is a day back from midnight; the others from the hour.
    const std::int64_t from =
        zacc::tools::days_since_epoch(today) * 24 + (text == "yesterday" ? 0 : hour);
    if (text == "yesterday") n = 24;
    const std::int64_t back = from - n;
    const std::int64_t want = back >= 0 ? back / 24 : (back - 23) / 24;
    if (want >= first_day) {
      if (!relative.date || zacc::tools::days_since_epoch(*relative.date) != want)
        fail("not that many hours before now", text);
    } else if (relative.date) {
      fail("a day before 0001-01-01", text);
    }
  } else if (!absolute.date && relative.date) {
    fail("a relative date from a text that is none", text);
  }

  // The environment's text ends at a NUL; after a T it may pin the hour.
  const std::string owned(text);
  if (owned.find('\0') == std::string::npos && owned.find('T') == std::string::npos) {
    const date_reading env = zacc::tools::read_today(owned.c_str());
    if (env.date.has_value() != absolute.date.has_value() ||
        (env.date && !(*env.date == *absolute.date)))
      fail("ZACC_TODAY reads otherwise than the date", text);
  }

  std::string problem;
  const auto month = zacc::report_tool::read_month(text, problem);
  check_span(month, problem, text, false);
  if (month && owned.find('-') != std::string::npos) {
    const date_reading first_of = zacc::tools::read_absolute_date(owned + "-01");
    if (!first_of.date || !same(*first_of.date, month->first))
      fail("a month whose first day reads otherwise", text);
  }
  problem.clear();
  const auto year_span = zacc::report_tool::read_year(text, problem);
  check_span(year_span, problem, text, true);
  return 0;
}
