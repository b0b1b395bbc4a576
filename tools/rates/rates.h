// A site's rates: what a CPU hour of each program and class costs and what
// a resource unit of each resource type costs, in one currency, with
// optional prices of their own for some accounts. Read from a TOML file
// (see README.md); a file that names an unknown class or resource type,
// gives a negative price or no currency is refused with its line and why.
#ifndef ZACC_RATES_RATES_H
#define ZACC_RATES_RATES_H

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zacc/data.h"

namespace zacc::rates {

// The prices of the site, or of one account.
struct price_list {
  std::array<double, data::class_count> it_cpu_hour{};            // class 1..8 at [0..7]
  std::array<double, data::class_count> sp_cpu_hour{};            // class 1..8 at [0..7]
  std::array<double, data::resource_type_count> resource_unit{};  // type t at [t-1]
};

struct rate_table {
  std::string currency;
  price_list site;
  // Accounts with prices of their own: the site's with the account's applied.
  std::map<std::string, price_list, std::less<>> accounts;

  const price_list &for_account(std::string_view account) const {
    const auto it = accounts.find(account);
    return it == accounts.end() ? site : it->second;
  }
};

// A refused rates file: `line` is 0 when the fault has no line of its own
// (a missing currency).
class rates_error : public std::runtime_error {
 public:
  rates_error(std::string source, std::int64_t line, const std::string &reason)
      : std::runtime_error(source + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                           reason),
        line_(line) {}
  std::int64_t line() const { return line_; }

 private:
  std::int64_t line_;
};

// Limits on what a rates file may hold.
inline constexpr std::size_t max_rates_file_bytes = 1 << 20;
inline constexpr std::size_t max_rate_accounts = 100000;
inline constexpr double max_price = 1.0e12;
inline constexpr std::size_t max_currency_chars = 16;
inline constexpr std::size_t max_account_chars = 32;

// The rates `text` gives; `source` names it in errors. Throws rates_error.
rate_table parse_rates(std::string_view text, const std::string &source);

// The rates of the file at `path`. Throws rates_error, also when the file
// cannot be read or is larger than max_rates_file_bytes.
rate_table read_rates_file(const std::string &path);

}  // namespace zacc::rates

#endif
