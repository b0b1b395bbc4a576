#include "dates.h"

#include <chrono>
#include <cstdlib>

#include "common/date_text.h"

namespace zacc::acct {

using namespace std::chrono;

std::optional<std::int64_t> parse_date(std::string_view text, std::string &problem) {
  const tools::date_reading today = tools::read_today(std::getenv("ZACC_TODAY"));
  if (!today.date) {
    problem = today.problem;
    return std::nullopt;
  }
  const tools::date_reading r = tools::read_date(text, *today.date, today.hour);
  if (!r.date) {
    problem = "bad date \"" + std::string(text) + "\": " + r.problem;
    return std::nullopt;
  }
  return tools::days_since_epoch(*r.date);
}

namespace {

std::int64_t years_later(std::int64_t days, int n) {
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  year_month_day moved = ymd + years{n};
  // Only 29 February can land on a missing day: 2024-02-29 plus one year becomes 2025-02-28.
  if (!moved.ok()) moved = moved.year() / moved.month() / day{28};
  return sys_days{moved}.time_since_epoch().count();
}

}  // namespace

std::int64_t one_year_after(std::int64_t days) { return years_later(days, 1); }
std::int64_t one_year_before(std::int64_t days) { return years_later(days, -1); }

}  // namespace zacc::acct
