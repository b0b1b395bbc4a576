// The value items of a layout, each written into a field of W columns that
// holds blanks on entry: the characters of the value are stored right-
// aligned, nothing before the field, and past it at most blanks within 16
// bytes of its start. No locale, no allocation; a value too wide for its
// field gives asterisks, and the writer returns true for it, so that the
// reports can tell how many figures they could not show.
//
// The widths are template arguments: every layout step has its own, and the
// common cases then compile to a few word operations without a branch on
// the number of digits, which varies from row to row in the reports.
#ifndef ZACC_REPORTS_LAYOUT_NUMBER_H
#define ZACC_REPORTS_LAYOUT_NUMBER_H

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zacc::reports::layout_detail {

// The general cases, out of line: Iw of a value of more than seven digits,
// Fw.d beyond the fast paths (and usable alone, so that those can be
// compared with it), and non-finite reals.
// Each returns whether it wrote asterisks.
bool put_integer_general(char *dst, std::uint32_t width, std::int64_t v);
bool put_real_general(char *dst, std::uint32_t width, std::uint32_t decimals, double v);
bool put_nonfinite(char *dst, std::uint32_t width, double v);

inline constexpr std::uint64_t blank_word = 0x2020202020202020ULL;
inline constexpr bool words_fit = std::endian::native == std::endian::little;

// "00" "01" ... "99", for writing two digits at a time.
inline constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[2 * n] = char('0' + n / 10);
    pairs[2 * n + 1] = char('0' + n % 10);
  }
  return pairs;
}();

inline std::uint32_t digit_count(std::uint64_t v) {
  std::uint32_t n = 1;
  for (; v >= 100; v /= 100) n += 2;
  return v >= 10 ? n + 1 : n;
}

// Digits of v < 10^8 without a branch: 1 to 8.
inline std::uint32_t short_digit_count(std::uint32_t v) {
  return 1u + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) + (v >= 1000000) +
         (v >= 10000000);
}

// Writes the digits of v so that they end just before `end`; returns where
// they begin. The caller has checked that they fit.
inline char *digits_before(char *end, std::uint64_t v) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, &digit_pairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &digit_pairs[2 * v], 2);
  } else {
    *--end = char('0' + v);
  }
  return end;
}

inline bool asterisks(char *dst, std::uint32_t width) {
  std::memset(dst, '*', width);
  return true;
}

// The digits of v < 10^8, zero-padded to eight characters, as the bytes of
// one word in memory order.
inline std::uint64_t eight_digits(std::uint32_t v) {
  const std::uint32_t high = v / 10000, low = v % 10000;
  char chars[8];
  std::memcpy(chars, &digit_pairs[2 * (high / 100)], 2);
  std::memcpy(chars + 2, &digit_pairs[2 * (high % 100)], 2);
  std::memcpy(chars + 4, &digit_pairs[2 * (low / 100)], 2);
  std::memcpy(chars + 6, &digit_pairs[2 * (low % 100)], 2);
  std::uint64_t word;
  std::memcpy(&word, chars, 8);
  return word;
}

// A word of `n` characters (its last n bytes, 1 <= n <= 8) and blanks.
inline std::uint64_t blanks_before(std::uint64_t word, std::uint32_t n) {
  const std::uint64_t keep = ~std::uint64_t{0} << (8 * (8 - n));
  return (word & keep) | (blank_word & ~keep);
}

// Stores a word whose last bytes are the value right-aligned in the field.
template <std::uint32_t W>
void store_word(char *dst, std::uint64_t word) {
  if constexpr (W >= 8) {
    std::memcpy(dst + (W - 8), &word, 8);
  } else {
    word = (word >> (8 * (8 - W))) | (blank_word << (8 * W));
    std::memcpy(dst, &word, 8);
  }
}

// The digits of v < 10^4, zero-padded to four characters, in the last
// four bytes of a word.
inline std::uint64_t four_digits(std::uint32_t v) {
  std::uint16_t high, low;
  std::memcpy(&high, &digit_pairs[2 * (v / 100)], 2);
  std::memcpy(&low, &digit_pairs[2 * (v % 100)], 2);
  return (std::uint64_t{high} | std::uint64_t{low} << 16) << 32;
}

// Iw: right-aligned decimal, a minus sign before a negative value.
template <std::uint32_t W>
bool put_integer(char *dst, std::int64_t v) {
  const bool neg = v < 0;
  const std::uint64_t magnitude =
      neg ? std::uint64_t{0} - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if constexpr (words_fit) {
    // Most counts have at most four digits; a field of at most four columns
    // has no room for more.
    constexpr std::uint64_t short_limit = W <= 4 ? 10000 : 10000000;
    if (magnitude < short_limit) {
      const auto m = static_cast<std::uint32_t>(magnitude);
      std::uint32_t digits;
      std::uint64_t word;
      if (W <= 4 || m < 10000) {
        digits = 1u + (m >= 10) + (m >= 100) + (m >= 1000);
        word = four_digits(m);
      } else {
        digits = short_digit_count(m);
        word = eight_digits(m);
      }
      if (digits + (neg ? 1u : 0u) > W) return asterisks(dst, W);
      word = blanks_before(word, digits);
      if (neg) word ^= std::uint64_t{'-' ^ ' '} << (8 * (7 - digits));
      store_word<W>(dst, word);
      return false;
    }
    if constexpr (W <= 4) return asterisks(dst, W);
  }
  return put_integer_general(dst, W, v);
}

// The columns a fixed-point number takes, or 0 when it cannot fit. Its
// integer part "0" is left out (`drop_zero`) when only that makes it fit,
// and never when there are no fraction digits to stand for the value.
inline std::uint32_t fixed_size(std::uint32_t width, bool neg, std::size_t int_digits,
                                bool int_is_zero, std::uint32_t decimals, bool &drop_zero) {
  const std::size_t size = (neg ? 1 : 0) + int_digits + 1 + decimals;
  drop_zero = false;
  if (size <= width) return static_cast<std::uint32_t>(size);
  if (int_is_zero && decimals > 0 && size - 1 <= width) {
    drop_zero = true;
    return static_cast<std::uint32_t>(size - 1);
  }
  return 0;
}

constexpr std::uint64_t power_of_ten(std::uint32_t d) {
  std::uint64_t p = 1;
  for (; d > 0; --d) p *= 10;
  return p;
}

// |v| * 10^D rounded to an integer, ties to even, computed exactly from the
// binary significand. Valid for finite 0 <= v < 2^53 and D <= 3: the
// products then stay below 2^63.
template <std::uint32_t D>
std::uint64_t scaled_rounded(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const auto biased = static_cast<int>(bits >> 52);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  constexpr std::uint64_t scale = power_of_ten(D);
  if (e >= 0) return (m << e) * scale;
  const int s = -e;
  const std::uint64_t n = m * scale;
  if (s >= 64) return 0;  // n < 2^63 <= 2^(s-1): below one half
  std::uint64_t q = n >> s;
  const std::uint64_t rest = n - (q << s);
  const std::uint64_t half = std::uint64_t{1} << (s - 1);
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  return q;
}

// Fw.d of `scaled` = the value times 10^D, digit by digit.
bool put_scaled_long(char *dst, std::uint32_t width, std::uint32_t decimals, std::uint64_t scaled,
                     bool neg);

// Fw.d of `scaled` = the value times 10^D, below 10^8, in two words: the
// value as it prints, right-aligned to the end of `high`, and blanks.
template <std::uint32_t W, std::uint32_t D>
bool put_scaled_short(char *dst, std::uint32_t scaled, bool neg) {
  // At least D+1 digits: a value below 1 has its 0 before the point.
  std::uint32_t digits = short_digit_count(scaled);
  if (digits < D + 1) digits = D + 1;
  std::uint32_t size = digits + 1 + (neg ? 1u : 0u);
  std::uint32_t shown = digits;  // digits printed, the 0 of a value below 1 left out or not
  if (size > W) {
    constexpr std::uint64_t one = power_of_ten(D);
    if (D == 0 || scaled >= one || size - 1 > W) return asterisks(dst, W);
    --size;
    --shown;
  }
  const std::uint64_t word = eight_digits(scaled);
  // The 16 bytes of (low, high) end with the value; the point goes in
  // before the last D digits, which moves the integer digits one byte down.
  constexpr std::uint64_t frac_mask = D == 0 ? 0 : ~std::uint64_t{0} << (8 * (8 - D));
  std::uint64_t high = (word & frac_mask) | (std::uint64_t{'.'} << (8 * (7 - D)));
  std::uint64_t low = 0;
  const std::uint32_t int_shown = shown - D;  // 0 to 8 - D
  if (int_shown > 0) {
    const std::uint32_t first = 8 - D - int_shown;  // first integer digit in `word`
    const std::uint64_t int_bytes =
        (word >> (8 * first)) & (~std::uint64_t{0} >> (8 * (8 - int_shown)));
    // Integer digits end at byte 6 - D of `high` (they precede the point).
    const int end = 7 - static_cast<int>(D);  // one past the last integer byte in `high`
    const int start = end - static_cast<int>(int_shown);
    if (start >= 0) {
      high |= int_bytes << (8 * start);
    } else {
      high |= int_bytes >> (8 * -start);
      low |= int_bytes << (8 * (8 + start));
    }
  }
  // Everything before the digits is blank, then the sign goes in.
  const std::uint32_t value_start = 16 - size;  // byte index in (low, high)
  const std::uint32_t digits_start = value_start + (neg ? 1u : 0u);
  auto blank_below = [](std::uint64_t w, int from) -> std::uint64_t {
    if (from <= 0) return w;
    if (from >= 8) return blank_word;
    const std::uint64_t keep = ~std::uint64_t{0} << (8 * from);
    return (w & keep) | (blank_word & ~keep);
  };
  low = blank_below(low, static_cast<int>(digits_start));
  high = blank_below(high, static_cast<int>(digits_start) - 8);
  if (neg) {
    if (value_start >= 8) {
      high ^= std::uint64_t{'-' ^ ' '} << (8 * (value_start - 8));
    } else {
      low ^= std::uint64_t{'-' ^ ' '} << (8 * value_start);
    }
  }
  if constexpr (W >= 16) {
    std::memcpy(dst + (W - 16), &low, 8);
  } else if constexpr (W > 8) {
    const std::uint64_t head = (low >> (8 * (16 - W))) | (blank_word << (8 * (W - 8)));
    std::memcpy(dst, &head, 8);  // its last bytes are overwritten by `high`
  }
  store_word<W>(dst, high);
  return false;
}

// Fw.d: the exact binary value rounded to D places, ties to even. A value
// below 1 in magnitude keeps its 0 before the point only where the width
// has room (none is dropped when D is 0); a negative value that rounds to
// zero keeps its sign. NaN prints "NaN", infinities "Infinity" or "Inf"
// with their sign, as far as the width allows.
template <std::uint32_t W, std::uint32_t D>
bool put_real(char *dst, double v) {
  constexpr double fast_limit = 9007199254740992.0;  // 2^53
  if constexpr (D <= 3 && words_fit) {
    if (std::fabs(v) < fast_limit) {
      const std::uint64_t scaled = scaled_rounded<D>(std::fabs(v));
      if (scaled < 100000000)
        return put_scaled_short<W, D>(dst, static_cast<std::uint32_t>(scaled), std::signbit(v));
      return put_scaled_long(dst, W, D, scaled, std::signbit(v));
    }
  }
  if (!std::isfinite(v)) return put_nonfinite(dst, W, v);
  return put_real_general(dst, W, D, v);
}

}  // namespace zacc::reports::layout_detail

#endif
