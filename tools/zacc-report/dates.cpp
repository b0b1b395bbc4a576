#include "dates.h"

#include <charconv>

#include "zacc/format/date_key.h"

namespace zacc::report_tool {

namespace {

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t days_in_month(std::int64_t m, std::int64_t y) {
  static constexpr std::int64_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// A number of min_digits to max_digits decimal digits, nothing else.
std::optional<std::int64_t> digits(std::string_view s, std::size_t min_digits,
                                   std::size_t max_digits) {
  if (s.size() < min_digits || s.size() > max_digits) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Splits "a<sep>b<sep>c" into exactly three parts.
bool split3(std::string_view s, char sep, std::string_view (&parts)[3]) {
  for (int i = 0; i < 2; ++i) {
    const auto at = s.find(sep);
    if (at == std::string_view::npos) return false;
    parts[i] = s.substr(0, at);
    s.remove_prefix(at + 1);
  }
  parts[2] = s;
  return s.find(sep) == std::string_view::npos;
}

}  // namespace

std::int64_t date_key(const date &d) { return format::date_key(d.month, d.day, d.year); }

std::optional<date> parse_date(std::string_view text) {
  std::string_view p[3];
  std::optional<std::int64_t> y, m, d;
  if (split3(text, '-', p)) {
    y = digits(p[0], 4, 4);
    m = digits(p[1], 2, 2);
    d = digits(p[2], 2, 2);
  } else if (split3(text, '/', p)) {
    m = digits(p[0], 1, 2);
    d = digits(p[1], 1, 2);
    y = digits(p[2], 4, 4);
  }
  if (!y || !m || !d) return std::nullopt;
  if (*y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > days_in_month(*m, *y)) return std::nullopt;
  return date{*m, *d, *y};
}

}  // namespace zacc::report_tool
