#include "data/month_table.h"

#include <algorithm>

#include "zacc/format/date_key.h"

namespace zacc::data {

namespace {

// Month order with the no-date row (year and month 0) after every month.
constexpr std::int64_t order_key(std::int64_t year, std::int64_t month) {
  // March 2024 gives 202403.
  return year == 0 && month == 0 ? INT64_MAX : year * 100 + month;
}

std::int64_t key_of(const date &d) { return format::date_key(d.month, d.day, d.year); }

}  // namespace

bool is_calendar_date(const date &d) { return format::is_calendar_day(d.month, d.day, d.year); }

void month_table::see(const date &d) {
  // Year 0 means no date seen yet, so only dates with a real year may come here.
  if (first_.year == 0 || key_of(d) < key_of(first_)) first_ = d;
  if (last_.year == 0 || key_of(d) > key_of(last_)) last_ = d;
}

month_figures &month_table::month_of(const date &d) {
  // The reference returned is good only until the next row is inserted or the table is cleared.
  if (!is_calendar_date(d)) return find_or_add(0, 0);
  see(d);
  return find_or_add(d.year, d.month);
}

month_figures &month_table::find_or_add(std::int64_t year, std::int64_t month) {
  // The size test also covers an empty table, where the remembered index is 0.
  if (last_found_ < months_.size() && months_[last_found_].year == year &&
      months_[last_found_].month == month)
    return months_[last_found_];
  const std::int64_t key = order_key(year, month);
  const auto at = std::lower_bound(
      months_.begin(), months_.end(), key,
      [](const month_figures &m, std::int64_t k) { return order_key(m.year, m.month) < k; });
  if (at == months_.end() || order_key(at->year, at->month) != key) {
    month_figures m;
    m.year = year;
    m.month = month;
    const auto inserted = months_.insert(at, m);  // may move the others
    last_found_ = static_cast<std::size_t>(inserted - months_.begin());
  } else {
    last_found_ = static_cast<std::size_t>(at - months_.begin());
  }
  return months_[last_found_];
}

void month_table::merge(const month_table &other) {
  for (const month_figures &from : other.months_) {
    month_figures &to = find_or_add(from.year, from.month);
    to.runs += from.runs;
    to.abnormal_count += from.abnormal_count;
    for (std::size_t c = 0; c < from.runs_by_class.size(); ++c)
      to.runs_by_class[c] += from.runs_by_class[c];
    to.unclassified_runs += from.unclassified_runs;
    to.sp_cpu_seconds += from.sp_cpu_seconds;
    to.vfru_run_log += from.vfru_run_log;
    to.vfru_resource_units += from.vfru_resource_units;
  }
  // A table holding only the no-date row has no range, and its zero date would become the first
  // date here.
  if (other.first_.year != 0) see(other.first_);
  if (other.last_.year != 0) see(other.last_);
}

void month_table::clear() {
  months_.clear();
  last_found_ = 0;
  first_ = last_ = date{};
}

}  // namespace zacc::data
