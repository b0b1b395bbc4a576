// Calendar periods of runs, by their records' dates as recorded.
#include <array>
#include <cstdio>

#include "zacc/format/date_key.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

namespace {

struct period_word {
  period_kind kind;
  std::string_view name;
};
constexpr std::array<period_word, 5> period_words{{{period_kind::day, "day"},
                                                   {period_kind::week, "week"},
                                                   {period_kind::month, "month"},
                                                   {period_kind::quarter, "quarter"},
                                                   {period_kind::year, "year"}}};

// Days since 1970-01-01 of a calendar day (proleptic Gregorian).
constexpr std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr std::int64_t year_of_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (m <= 2);
}

// ISO 8601: weeks start on Monday, and a week belongs to the year of its
// Thursday. Returns year * 100 + week.
constexpr std::int64_t iso_week_key(std::int64_t y, std::int64_t m, std::int64_t d) {
  const std::int64_t days = days_from_civil(y, m, d);
  const std::int64_t monday_based = ((days + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
  const std::int64_t thursday = days - monday_based + 3;
  const std::int64_t iso_year = year_of_days(thursday);
  const std::int64_t week = (thursday - days_from_civil(iso_year, 1, 1)) / 7 + 1;
  return iso_year * 100 + week;
}
static_assert(iso_week_key(2021, 1, 3) == 202053);
static_assert(iso_week_key(2021, 1, 4) == 202101);
static_assert(iso_week_key(2024, 12, 30) == 202501);
static_assert(iso_week_key(2026, 12, 31) == 202653);

}  // namespace

std::string_view period_name(period_kind kind) {
  for (const period_word &w : period_words)
    if (w.kind == kind) return w.name;
  return {};
}

bool find_period(std::string_view name, period_kind &kind) {
  for (const period_word &w : period_words) {
    if (w.name == name) {
      kind = w.kind;
      return true;
    }
  }
  return false;
}

period period_of(period_kind kind, std::int64_t month, std::int64_t day, std::int64_t year) {
  if (kind == period_kind::none) return {0};
  if (!format::is_calendar_day(month, day, year)) return {no_date_period_key};
  switch (kind) {
    case period_kind::day: return {format::date_key(month, day, year)};
    case period_kind::week: return {iso_week_key(year, month, day)};
    case period_kind::month: return {year * 100 + month};
    case period_kind::quarter: return {year * 10 + (month - 1) / 3 + 1};
    case period_kind::year: return {year};
    case period_kind::none: break;
  }
  return {0};
}

std::string period_text(period_kind kind, period p) {
  if (kind == period_kind::none || p.key == no_date_period_key) return {};
  char text[64];
  const auto k = static_cast<long long>(p.key);
  switch (kind) {
    case period_kind::day:
      std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", k / 10000, k / 100 % 100, k % 100);
      break;
    case period_kind::week:
      std::snprintf(text, sizeof text, "%04lld-W%02lld", k / 100, k % 100);
      break;
    case period_kind::month:
      std::snprintf(text, sizeof text, "%04lld-%02lld", k / 100, k % 100);
      break;
    case period_kind::quarter:
      std::snprintf(text, sizeof text, "%04lld-Q%lld", k / 10, k % 10);
      break;
    case period_kind::year: std::snprintf(text, sizeof text, "%04lld", k); break;
    case period_kind::none: return {};
  }
  return text;
}

}  // namespace zacc::usage
