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

}  // namespace zacc::format

#endif
