/*
 * Writes the numeric fields that the header's templates do not finish themselves, such as integers
 * of eight or more digits, scaled values from 10^8 and reals from 2^53. Each writer settles
 * whether the value fits before it stores a character, so a field is either complete or all
 * asterisks. Columns left of the value are not touched, which is why the field must be blank on
 * entry.
 */
#include "reports/layout_number.h"

#include <charconv>
#include <string_view>

namespace zacc::reports::layout_detail {

namespace {

// `text` at the right of the blank field, or asterisks when it does not fit.
bool right_align(char *dst, std::uint32_t width, std::string_view text) {
  if (text.size() > width) return asterisks(dst, width);
  std::memcpy(dst + (width - text.size()), text.data(), text.size());
  return false;
}

}  // namespace

bool put_integer_general(char *dst, std::uint32_t width, std::int64_t v) {
  const bool neg = v < 0;
  // Negating as unsigned keeps the lowest int64 defined: its magnitude 2^63 has no signed form.
  const std::uint64_t magnitude =
      neg ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (digit_count(magnitude) + (neg ? 1u : 0u) > width) return asterisks(dst, width);
  char *const begin = digits_before(dst + width, magnitude);
  if (neg) begin[-1] = '-';
  return false;
}

bool put_scaled_long(char *dst, std::uint32_t width, std::uint32_t decimals, std::uint64_t scaled,
                     bool neg) {
  std::uint64_t scale = 1;
  for (std::uint32_t k = 0; k < decimals; ++k) scale *= 10;
  const std::uint64_t int_part = scaled / scale;
  // With width 12, 2 decimals and 123456789, the parts are 1234567 and 89: ten columns, after two
  // blanks.
  std::uint64_t frac = scaled % scale;
  bool drop_zero = false;
  if (fixed_size(width, neg, digit_count(int_part), int_part == 0, decimals, drop_zero) == 0)
    return asterisks(dst, width);
  char *at = dst + width;
  // Counts places instead of stopping at zero, so a fraction of 5 with 3 decimals prints 005.
  for (std::uint32_t k = 0; k < decimals; ++k) {
    *--at = char('0' + frac % 10);
    frac /= 10;
  }
  *--at = '.';
  if (!drop_zero) at = digits_before(at, int_part);
  if (neg) at[-1] = '-';
  return false;
}

bool put_nonfinite(char *dst, std::uint32_t width, double v) {
  using namespace std::string_view_literals;
  if (std::isnan(v)) return right_align(dst, width, "NaN"sv);
  const bool neg = std::signbit(v);
  const std::string_view full = neg ? "-Infinity"sv : "Infinity"sv;
  const std::string_view brief = neg ? "-Inf"sv : "Inf"sv;
  // Width 8 is one short for "-Infinity" and gives "-Inf"; width 3 gives asterisks.
  return right_align(dst, width, full.size() <= width ? full : brief);
}

bool put_real_general(char *dst, std::uint32_t width, std::uint32_t decimals, double v) {
  if (!std::isfinite(v)) return put_nonfinite(dst, width, v);
  // Room for the 309 integer digits of the largest double, the point and
  // the most decimals a layout may ask for.
  char text[320 + 100];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, std::fabs(v),
                                       std::chars_format::fixed, static_cast<int>(decimals));
  if (ec != std::errc{}) return asterisks(dst, width);
  const std::string_view all(text, static_cast<std::size_t>(end - text));
  const std::size_t point = all.find('.');
  const std::string_view int_digits = all.substr(0, point);
  // With 0 decimals the text has no point and all of it is integer digits; the point is still
  // stored below, so 12 prints "12.".
  const std::string_view frac_digits =
      point == std::string_view::npos ? std::string_view{} : all.substr(point + 1);
  // The sign comes from v, not the rounded text: -0.001 with 2 decimals prints "-0.00", or "-.00"
  // in four columns.
  const bool neg = std::signbit(v);
  bool drop_zero = false;
  const std::uint32_t size =
      fixed_size(width, neg, int_digits.size(), int_digits == "0", decimals, drop_zero);
  if (size == 0) return asterisks(dst, width);
  char *at = dst + (width - size);
  if (neg) *at++ = '-';
  if (!drop_zero) {
    std::memcpy(at, int_digits.data(), int_digits.size());
    at += int_digits.size();
  }
  *at++ = '.';
  if (!frac_digits.empty()) std::memcpy(at, frac_digits.data(), frac_digits.size());
  return false;
}

}  // namespace zacc::reports::layout_detail
