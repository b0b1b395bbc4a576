// The quicker sum of a run's resource units gives the bits of the sum in
// type order whenever it answers, and declines the amounts whose sum in
// type order may round (or holds an infinity or a NaN).
#include "usage/units_sum.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "stats/resource_stats.h"

namespace {

using units = std::array<float, 100>;

units filled(float v) {
  units u;
  u.fill(v);
  return u;
}

// Skips on a processor without the quicker sum: it then declines all.
bool quicker_sum_here() {
  double sum = 0.0;
  const units u = filled(1.0f);
  return zacc::usage::exact_units_total(u.data(), sum);
}

struct units_case {
  std::string name;
  units amounts;
  bool taken;  // whether the quicker sum answers
};

std::vector<units_case> cases() {
  std::vector<units_case> out;
  units typical = filled(0.0f);
  for (std::size_t t = 0; t < typical.size(); t += 3)
    typical[t] = 0.05f * static_cast<float>(t + 1);
  typical[99] = 4321.75f;
  out.push_back({"typical", typical, true});

  units zeros = filled(0.0f);
  zeros[3] = -0.0f;
  zeros[99] = -0.0f;
  out.push_back({"zeros_of_both_signs", zeros, true});

  // 2^22 binades apart: the widest spread taken. Largest amounts of the
  // top binade, smallest of the bottom one.
  units widest = filled(std::nextafter(std::ldexp(1.0f, 23), 0.0f));
  widest[0] = 1.0f;
  widest[50] = -1.5f;
  out.push_back({"spread_of_22_binades", widest, true});
  units wider = widest;
  wider[0] = std::nextafter(1.0f, 0.0f);  // one binade lower
  out.push_back({"spread_of_23_binades", wider, false});

  // In type order 1.0e8 + 1.0e-3 rounds.
  units rounds = filled(1.0e-3f);
  rounds[0] = 1.0e8f;
  out.push_back({"a_sum_that_rounds", rounds, false});

  units subnormal = filled(std::numeric_limits<float>::denorm_min());
  subnormal[7] = 3.0f * std::numeric_limits<float>::min();
  subnormal[8] = -std::numeric_limits<float>::denorm_min();
  out.push_back({"subnormals", subnormal, true});

  units infinite = typical;
  infinite[40] = std::numeric_limits<float>::infinity();
  out.push_back({"an_infinity", infinite, false});
  units nan = typical;
  nan[99] = std::numeric_limits<float>::quiet_NaN();
  out.push_back({"a_nan_last", nan, false});
  units nan_only = filled(0.0f);
  nan_only[0] = std::numeric_limits<float>::quiet_NaN();
  out.push_back({"a_nan_among_zeros", nan_only, false});
  return out;
}

TEST(units_sum, answers_with_the_bits_of_the_sum_in_type_order_or_declines) {
  if (!quicker_sum_here()) GTEST_SKIP() << "no quicker sum on this processor";
  for (const units_case &c : cases()) {
    SCOPED_TRACE(c.name);
    double sum = -7.0;
    const bool taken = zacc::usage::exact_units_total(c.amounts.data(), sum);
    EXPECT_EQ(taken, c.taken);
    if (taken)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(sum),
                std::bit_cast<std::uint64_t>(zacc::stats::run_units_total(c.amounts.data())));
    else
      EXPECT_EQ(sum, -7.0);
  }
}

// Random amounts of random signs within 22 binades, many of them at the
// top, where the partial sums come nearest to rounding: always taken, and
// always the bits of the sum in type order.
TEST(units_sum, random_amounts_within_the_spread_give_the_sum_in_type_order) {
  if (!quicker_sum_here()) GTEST_SKIP() << "no quicker sum on this processor";
  std::mt19937_64 random(20240101);
  std::uniform_int_distribution<int> low_binade(-140, 100);
  std::uniform_int_distribution<int> binade(0, 22);
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  for (int round = 0; round < 20000; ++round) {
    const int low = low_binade(random);
    units u;
    for (float &v : u) {
      const int b = round % 2 == 0 ? 22 : binade(random);
      v = std::ldexp(mantissa(random), low + b);
      if (random() % 3 == 0) v = -v;
      if (random() % 5 == 0) v = 0.0f;
    }
    u[random() % u.size()] = std::ldexp(1.0f, low);  // the bottom binade is there
    double sum = 0.0;
    ASSERT_TRUE(zacc::usage::exact_units_total(u.data(), sum)) << "round " << round;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(sum),
              std::bit_cast<std::uint64_t>(zacc::stats::run_units_total(u.data())))
        << "round " << round;
  }
}

}  // namespace
