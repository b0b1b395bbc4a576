#include "dates.h"

#include <charconv>
#include <chrono>

namespace zacc::acct {

using namespace std::chrono;

std::optional<std::int64_t> parse_date(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  int y = 0;
  unsigned m = 0, d = 0;
  auto number = [&](std::size_t at, std::size_t n, auto &v) {
    const auto r = std::from_chars(t.data() + at, t.data() + at + n, v);
    return r.ec == std::errc() && r.ptr == t.data() + at + n;
  };
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  const year_month_day ymd{year{y}, month{m}, day{d}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd}.time_since_epoch().count();
}

namespace {

std::int64_t years_later(std::int64_t days, int n) {
  const year_month_day ymd{sys_days{std::chrono::days{days}}};
  year_month_day moved = ymd + years{n};
  if (!moved.ok()) moved = moved.year() / moved.month() / day{28};
  return sys_days{moved}.time_since_epoch().count();
}

}  // namespace

std::int64_t one_year_after(std::int64_t days) { return years_later(days, 1); }
std::int64_t one_year_before(std::int64_t days) { return years_later(days, -1); }

}  // namespace zacc::acct
