// Dates on the command line and as the library takes them.
#ifndef ZACC_REPORT_DATES_H
#define ZACC_REPORT_DATES_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace zacc::report_tool {

// Month, day, year, in the order of the library's date triples. All zero
// stands for "no date" (no period test, or an unknown file period).
struct date {
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t year = 0;
  friend bool operator==(const date &, const date &) = default;
};

// The library's date key: year * 10000 + month * 100 + day (wrapping, as
// the library forms it from record fields).
std::int64_t date_key(const date &d);

// A calendar date written YYYY-MM-DD or M/D/YYYY (month and day of one or
// two digits); nullopt for anything else, including days that do not exist.
std::optional<date> parse_date(std::string_view text);

}  // namespace zacc::report_tool

#endif
