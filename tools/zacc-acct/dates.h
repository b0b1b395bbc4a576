// Calendar dates on the command line: YYYY-MM-DD.
#ifndef ZACC_ACCT_DATES_H
#define ZACC_ACCT_DATES_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace zacc::acct {

// Days since 1970-01-01 of a valid date written YYYY-MM-DD.
std::optional<std::int64_t> parse_date(std::string_view text);
// The same month and day a year later or earlier (the 28th for 29 February).
std::int64_t one_year_after(std::int64_t days);
std::int64_t one_year_before(std::int64_t days);

}  // namespace zacc::acct

#endif
