// The word-at-a-time paths of Iw and Fw.d against the general conversions,
// over many binary values: both must round the exact value the same way,
// ties to even, and lay it out the same way at every width.
#include "reports/layout_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace zacc::reports::layout_detail {
namespace {

constexpr std::size_t slack = 16;  // what the line buffer keeps past a line

// The field as a value step leaves it: blank on entry, slack after it.
template <std::uint32_t W, std::uint32_t D>
std::string fast_real(double v) {
  std::string s(W + slack, ' ');
  put_real<W, D>(s.data(), v);
  EXPECT_EQ(s.find_first_not_of(' ', W), std::string::npos) << "stored past the field";
  return s.substr(0, W);
}

std::string general_real(std::uint32_t w, std::uint32_t d, double v) {
  std::string s(w, ' ');
  put_real_general(s.data(), w, d, v);
  return s;
}

template <std::uint32_t W>
std::string fast_integer(std::int64_t v) {
  std::string s(W + slack, ' ');
  put_integer<W>(s.data(), v);
  EXPECT_EQ(s.find_first_not_of(' ', W), std::string::npos) << "stored past the field";
  return s.substr(0, W);
}

std::string general_integer(std::uint32_t w, std::int64_t v) {
  std::string s(w, ' ');
  put_integer_general(s.data(), w, v);
  return s;
}

std::uint64_t next(std::uint64_t &state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double tie_like(std::uint64_t r) {
  return std::ldexp(static_cast<double>((r >> 8) % 100000), -static_cast<int>((r >> 3) % 12));
}

// Values that stress the fast paths: exact ties k/2^n, values a few units
// in the last place around them, random bit patterns of every exponent up
// to 2^53, and the edges of the ranges.
double sample(std::uint64_t &state) {
  const std::uint64_t r = next(state);
  const double sign = (r & 1) ? -1.0 : 1.0;
  switch ((r >> 1) % 4) {
    case 0: return sign * tie_like(r);
    case 1: {
      const auto bits =
          std::bit_cast<std::int64_t>(tie_like(r)) + static_cast<std::int64_t>((r >> 40) % 5) - 2;
      return sign * std::bit_cast<double>(bits < 0 ? 0 : bits);
    }
    case 2: {
      // Any finite pattern below 2^53 in magnitude: exponent field 0..1075.
      const std::uint64_t exponent = (r >> 8) % 1076;
      const std::uint64_t mantissa = next(state) & ((std::uint64_t{1} << 52) - 1);
      return sign * std::bit_cast<double>((exponent << 52) | mantissa);
    }
    default: {
      constexpr double edges[] = {0.0,
                                  5e-324,
                                  0.5,
                                  0.995,
                                  99999.995,
                                  999999.995,
                                  9999999.995,
                                  99999999.5,
                                  0.0005,
                                  0.00049999999999999,
                                  9007199254740991.0,
                                  1e15 + 0.125};
      return sign * edges[(r >> 8) % std::size(edges)];
    }
  }
}

template <std::uint32_t W, std::uint32_t D>
void compare_reals(const double *values, std::size_t count, int &mismatches) {
  for (std::size_t n = 0; n < count && mismatches < 10; ++n) {
    const std::string a = fast_real<W, D>(values[n]), b = general_real(W, D, values[n]);
    if (a != b) {
      ++mismatches;
      ADD_FAILURE() << "F" << W << "." << D << " of " << std::hexfloat << values[n] << ": fast \""
                    << a << "\", general \"" << b << "\"";
    }
  }
}

// Tight, exact and roomy widths, so that dropped zeros, asterisks, padding
// and both words of the wide fields are all compared.
template <std::uint32_t D, std::uint32_t... W>
void compare_widths(const double *values, std::size_t count, int &mismatches,
                    std::integer_sequence<std::uint32_t, W...>) {
  (compare_reals<W, D>(values, count, mismatches), ...);
}

TEST(LayoutNumber, FastRealsAgreeWithGeneralConversion) {
  std::uint64_t state = 7;
  std::vector<double> values(50000);
  for (double &v : values) v = sample(state);
  using widths = std::integer_sequence<std::uint32_t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15,
                                       16, 17, 24>;
  int mismatches = 0;
  compare_widths<0>(values.data(), values.size(), mismatches, widths{});
  compare_widths<1>(values.data(), values.size(), mismatches, widths{});
  compare_widths<2>(values.data(), values.size(), mismatches, widths{});
  compare_widths<3>(values.data(), values.size(), mismatches, widths{});
}

template <std::uint32_t... W>
void compare_integers(std::int64_t v, int &mismatches, std::integer_sequence<std::uint32_t, W...>) {
  auto one = [&](auto width) {
    constexpr std::uint32_t w = decltype(width)::value;
    const std::string a = fast_integer<w>(v), b = general_integer(w, v);
    if (a != b && mismatches++ < 10)
      ADD_FAILURE() << "I" << w << " of " << v << ": fast \"" << a << "\", general \"" << b << "\"";
  };
  (one(std::integral_constant<std::uint32_t, W>{}), ...);
}

TEST(LayoutNumber, FastIntegersAgreeWithGeneralConversion) {
  std::uint64_t state = 11;
  using widths = std::integer_sequence<std::uint32_t, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20>;
  int mismatches = 0;
  for (std::int64_t v : {0L, 9L, 10L, -9L, -10L, 9999999L, 10000000L, -9999999L, -999999L})
    compare_integers(v, mismatches, widths{});
  for (int n = 0; n < 20000; ++n) {
    const std::uint64_t r = next(state);
    compare_integers(static_cast<std::int64_t>(r) >> (r % 64), mismatches, widths{});
  }
}

}  // namespace
}  // namespace zacc::reports::layout_detail
