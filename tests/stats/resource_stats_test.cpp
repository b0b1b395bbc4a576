// Usage counts and resource units per resource type, the identifier's VFRU
// total and the range rule of the summary total.
#include "stats/resource_stats.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zacc::stats {
namespace {

// Builds the amounts of single runs, adds them to resource sets and compares the sums. A
// run_amounts starts at zero and is filled by chained set calls; the free add function hands its
// two arrays to an identifier's set, and merge then carries the per-type sums into a grand set.
// The identifier's total and the summary total are checked apart, because they treat out-of-range
// amounts differently. The amounts are exactly representable in binary, so the sums can be
// compared with EXPECT_EQ.
struct run_amounts {
  std::array<std::int16_t, resource_type_count> usage{};
  std::array<float, resource_type_count> units{};
  // Types count from 1, so type t goes to element t - 1; t must lie in 1 to resource_type_count,
  // as the index is not checked. Returning the object itself allows calls to be chained on a
  // temporary.
  run_amounts &set(int t, std::int16_t u, float f) {
    usage[static_cast<std::size_t>(t - 1)] = u;
    units[static_cast<std::size_t>(t - 1)] = f;
    return *this;
  }
};

// A resource_set is indexed by the type number itself, without the shift by one that the run
// arrays need.
resource_stats type(const resource_set &set, int t) { return set[static_cast<std::size_t>(t)]; }

void add(resource_set &id, const run_amounts &r) { id.add(r.usage.data(), r.units.data()); }

struct usage_case {
  std::int16_t usage;
  std::int64_t counted;
};

TEST(AddRunResources, UsageCountsOutsideZeroTo999AreIgnored) {
  const usage_case cases[] = {{999, 999},
                              {1000, 0},
                              {-1, 0},
                              {0, 0},
                              {1, 1},
                              {std::numeric_limits<std::int16_t>::max(), 0},
                              {std::numeric_limits<std::int16_t>::min(), 0}};
  for (const usage_case &c : cases) {
    resource_set id;
    add(id, run_amounts{}.set(16, c.usage, 25.5f));
    EXPECT_EQ(type(id, 16).usage, c.counted) << "usage " << c.usage;
    // The units count whatever the usage count was.
    EXPECT_EQ(type(id, 16).units, 25.5) << "usage " << c.usage;
    EXPECT_EQ(id.vfru_total(), 25.5);
  }
}

TEST(AddRunResources, SumsPerTypeAndIntoTheIdentifierTotal) {
  resource_set id;
  add(id, run_amounts{}.set(1, 3, 1.5f).set(100, 2, 4.0f));
  // The first run brings 1.5 + 4.0 = 5.5 and this one -0.5 + 2.25 = 1.75, which makes the expected
  // total 7.25.
  add(id, run_amounts{}.set(1, 4, -0.5f).set(50, 1, 2.25f));
  EXPECT_EQ(type(id, 1).usage, 7);
  EXPECT_EQ(type(id, 1).units, 1.0);
  EXPECT_EQ(type(id, 100).usage, 2);
  EXPECT_EQ(type(id, 100).units, 4.0);
  EXPECT_EQ(type(id, 50).units, 2.25);
  EXPECT_EQ(id.vfru_total(), 7.25);
  EXPECT_EQ(type(id, 2).usage, 0);
  EXPECT_EQ(type(id, 2).units, 0.0);
}

TEST(AddRunResources, NegativeUnitsLowerTypeAndTotal) {
  resource_set id;
  add(id, run_amounts{}.set(7, 1, 5.0f));
  add(id, run_amounts{}.set(7, 1, -8.0f).set(8, 0, 1.0e9f));
  EXPECT_EQ(type(id, 7).units, -3.0);
  EXPECT_EQ(type(id, 8).units, 1.0e9);
  EXPECT_EQ(id.vfru_total(), 1.0e9 - 3.0);
}

TEST(AddRunResources, RunAmountsAreSummedBeforeTheyReachTheTotal) {
  resource_set id;
  const float two_to_53 = 9007199254740992.0f;  // doubles here are 2 apart
  add(id, run_amounts{}.set(1, 0, two_to_53));
  // 1 + 1 first gives 2, which survives; adding each 1 alone would not.
  add(id, run_amounts{}.set(1, 0, 1.0f).set(2, 0, 1.0f));
  // At this size 2^53 + 1 lies halfway between two doubles and rounds back to 2^53, so ones added
  // singly would leave the total unchanged.
  EXPECT_EQ(id.vfru_total(), 9007199254740994.0);
}

// The VFRU total is the runs' sums, each in type order, added in run order:
// the same bits whatever way a run is summed, for any amounts.
double chained_total(const std::vector<run_amounts> &runs) {
  double total = 0.0;
  for (const run_amounts &r : runs) total += run_units_total(r.units.data());
  return total;
}

float float_of_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// Runs of one kind of amounts each; `next` is a 64-bit generator.
std::vector<run_amounts> runs_of(int kind, std::mt19937_64 &next) {
  auto mantissa = [&] { return static_cast<std::uint32_t>(next()) & 0x7fffffu; };
  auto sign = [&] { return (next() & 1) != 0 ? 0x80000000u : 0u; };
  auto with_exponent = [&](std::uint32_t e) {
    return float_of_bits(sign() | e << 23 | mantissa());
  };
  std::vector<run_amounts> runs(1 + next() % 40);
  for (run_amounts &r : runs) {
    // Spreads of exponents around the limit of the exact sum (22), with
    // full mantissas: the worst case of the bound.
    const std::uint32_t base = 1 + static_cast<std::uint32_t>(next() % 200);
    const std::uint32_t spread = 20 + static_cast<std::uint32_t>(next() % 6);
    for (std::size_t t = 0; t < r.units.size(); ++t) {
      float &u = r.units[t];
      switch (kind) {
        case 0: u = float_of_bits(static_cast<std::uint32_t>(next())); break;  // any bits
        case 1: u = (next() % 4 == 0) ? static_cast<float>(next() % 100000) / 100.0f : 0.0f; break;
        case 2: u = with_exponent(next() % 2 ? base : base + spread); break;
        case 3: u = float_of_bits(sign() | mantissa()); break;  // subnormals and zeros
        case 4:
          u = t % 2 ? -r.units[t - 1] : with_exponent(base + next() % 3);
          break;  // cancelling
        case 5:
          u = next() % 2 ? 1.0e30f : (next() % 2 ? 1.0e-30f : -1.0e30f);
          break;  // huge and small
        case 6:
          u = (next() % 8 == 0) ? (next() % 2 ? std::numeric_limits<float>::infinity()
                                              : std::numeric_limits<float>::quiet_NaN())
                                : with_exponent(base);
          break;
        default: u = next() % 2 ? -0.0f : 0.0f; break;  // signed zeros
      }
    }
  }
  return runs;
}

TEST(AddRunResources, VfruTotalHasTheBitsOfTheTypeOrderChain) {
  std::mt19937_64 next(20270102);
  for (int round = 0; round < 3000; ++round) {
    // Runs of different kinds in one set, so that runs summed at once and
    // runs left for the chain alternate.
    std::vector<run_amounts> runs;
    for (int part = 0; part < 3; ++part) {
      const std::vector<run_amounts> more = runs_of(static_cast<int>(next() % 8), next);
      runs.insert(runs.end(), more.begin(), more.end());
    }
    // Each run alone (where a difference of the last bit shows), and all
    // of them in one set.
    auto same_bits = [&](double got, double expected, std::size_t run) {
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << "round " << round << ", run " << run;
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
            << "round " << round << ", run " << run << ": " << got << " against " << expected;
      }
    };
    resource_set all;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      resource_set one;
      add(one, runs[k]);
      same_bits(one.vfru_total(), run_units_total(runs[k].units.data()), k);
      add(all, runs[k]);
    }
    same_bits(all.vfru_total(), chained_total(runs), runs.size());
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(MergeResources, AddsEveryTypeWithoutCondition) {
  resource_set grand;
  for (int i = 0; i < 2; ++i) {
    resource_set id;
    add(id, run_amounts{}.set(3, 10, -2.0f).set(99, 999, 0.5f));
    grand.merge(id);
  }
  EXPECT_EQ(type(grand, 3).usage, 20);
  EXPECT_EQ(type(grand, 3).units, -4.0);
  // 999 + 999 = 1998: the limit of 999 applies to a single run's count, not to sums being merged.
  EXPECT_EQ(type(grand, 99).usage, 1998);
  EXPECT_EQ(type(grand, 99).units, 1.0);
}

struct summary_case {
  const char *what;
  std::vector<float> type_5_runs;  // the units of type 5, run by run
  double total;                    // with type 1 at 100.0
  std::int64_t left_out_types;     // what the total leaves out
  double left_out_units;
};

TEST(SummaryVfruTotal, LeavesOutTypesOutsideZeroToTenMillion) {
  const summary_case cases[] = {
      {"inside", {50.0f}, 150.0, 0, 0.0},
      {"zero", {0.0f}, 100.0, 0, 0.0},
      {"just below 1.0e7", {9999999.0f, 0.5f}, 10000099.5, 0, 0.0},
      {"1.0e7", {1.0e7f}, 100.0, 1, 1.0e7},
      {"reaching 1.0e7 over two runs", {9999999.0f, 1.0f}, 100.0, 1, 1.0e7},
      {"negative", {-3.0f}, 100.0, 1, -3.0},
      {"not a number",
       {std::numeric_limits<float>::quiet_NaN()},
       100.0,
       1,
       std::numeric_limits<double>::quiet_NaN()},
  };
  for (const summary_case &c : cases) {
    resource_set id;
    add(id, run_amounts{}.set(1, 0, 100.0f));
    for (float f : c.type_5_runs) add(id, run_amounts{}.set(5, 0, f));
    resource_set grand;
    grand.merge(id);
    EXPECT_EQ(grand.summary_vfru_total(), c.total) << c.what;
    const summary_left_out out = grand.left_out_of_summary_total();
    EXPECT_EQ(out.types, c.left_out_types) << c.what;
    if (std::isnan(c.left_out_units))
      EXPECT_TRUE(std::isnan(out.units)) << c.what;
    else
      EXPECT_EQ(out.units, c.left_out_units) << c.what;
  }
}

TEST(SummaryVfruTotal, IdentifierTotalKeepsWhatTheSummaryLeavesOut) {
  resource_set grand, id;
  add(id, run_amounts{}.set(9, 1, -3.0f).set(10, 1, 2.0f));
  grand.merge(id);
  EXPECT_EQ(id.vfru_total(), -1.0);
  EXPECT_EQ(type(grand, 9).units, -3.0);
  // Type 9 at -3.0 is skipped and type 10 gives 2.0, whereas the identifier's total above is -3.0
  // + 2.0 = -1.0.
  EXPECT_EQ(grand.summary_vfru_total(), 2.0);
}

TEST(MergeResources, TheVfruTotalStaysTheIdentifiers) {
  resource_set grand, id;
  add(id, run_amounts{}.set(4, 5, 6.0f));
  grand.merge(id);
  grand.merge(id);
  EXPECT_EQ(id.vfru_total(), 6.0);
  // Merging the identifier twice doubles the type's units to 12.0 but leaves the grand set's own
  // running total at zero.
  EXPECT_EQ(grand.vfru_total(), 0.0);
  EXPECT_EQ(type(grand, 4).units, 12.0);
}

}  // namespace
}  // namespace zacc::stats
