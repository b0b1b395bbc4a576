// Calendar dates on the command line, in the spellings of every tool
// (common/date_text.h).
#ifndef ZACC_ACCT_DATES_H
#define ZACC_ACCT_DATES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zacc::acct {

// Days since 1970-01-01 of a date as the tools write it; nullopt with
// `problem` saying why when it is not one. Days relative to today count
// from ZACC_TODAY when set, else from the local clock's date.
std::optional<std::int64_t> parse_date(std::string_view text, std::string &problem);
// The same month and day a year later or earlier (the 28th for 29 February).
std::int64_t one_year_after(std::int64_t days);
std::int64_t one_year_before(std::int64_t days);

}  // namespace zacc::acct

#endif
