// The date key by which records and periods are compared.
#ifndef ZACC_FORMAT_DATE_KEY_H
#define ZACC_FORMAT_DATE_KEY_H

#include <cstdint>

namespace zacc::format {

// year * 10000 + month * 100 + day, wrapping on overflow as the record's
// own fields may make it.
constexpr std::int64_t date_key(std::int64_t month, std::int64_t day, std::int64_t year) {
  const auto u = static_cast<std::uint64_t>(year) * 10000u +
                 static_cast<std::uint64_t>(month) * 100u + static_cast<std::uint64_t>(day);
  return static_cast<std::int64_t>(u);
}

constexpr std::int64_t days_in_month(std::int64_t year, std::int64_t month) {
  constexpr std::int64_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Whether the fields name a day of the calendar, years 1 to 9999 (a
// record's date fields may hold anything).
constexpr bool is_calendar_day(std::int64_t month, std::int64_t day, std::int64_t year) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

}  // namespace zacc::format

#endif
