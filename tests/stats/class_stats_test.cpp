// Counting runs per class: the abnormal rule, links and old-module runs, CPU
// acceptance, finishing an identifier, and the grand figures over the
// identifiers of a call.
#include "stats/class_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace zacc::stats {
namespace {

// Adds runs to identifier_class_stats, finishes it, merges it into grand_class_stats and checks
// the counts, CPU figures and totals of each class. add counts one run and screens its CPU times.
// The identifier's finish forms averages and totals and sets the minimums of classes without
// values to 0, and the grand finish takes the number of listed identifiers as the divisor of the
// average run counts. An identifier must therefore be finished before its merge, and the grand
// figures after the last merge; process_identifier keeps the first part of that order. Class
// numbers index the arrays directly, from 1 to 8.
constexpr int STD = 1, EDIT = 2, COST = 3, DRS = 4, ADA = 6, PROP = 8;
// Every ordered comparison with a NaN is false, so a screen that only looked for values too small
// or too large would let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The six values are positional: whether IT ran, its return code and CPU seconds, then the same
// three for SP. The step that did not run gets zeros.
run_steps it_part(double cpu, std::int64_t rc = 0) { return {1, rc, cpu, 0, 0, 0.0}; }
run_steps sp_part(double cpu, std::int64_t it_rc = 0) { return {0, it_rc, 0.0, 1, 0, cpu}; }
run_steps both_parts(double it_cpu, double sp_cpu) { return {1, 0, it_cpu, 1, 0, sp_cpu}; }

struct classed_run {
  int class_number;
  run_steps steps;
};

// One identifier from its cleared state to the merge; `s` keeps the
// finished figures.
void process_identifier(grand_class_stats &g, identifier_class_stats &s,
                        std::initializer_list<classed_run> runs) {
  // Cleared on each call, so s ends up with the last identifier only, while g goes on collecting
  // over the calls.
  s = identifier_class_stats{};
  for (const classed_run &r : runs) s.add(r.steps, r.class_number);
  s.finish();
  g.merge(s);
}

struct account_case {
  const char *what;
  run_steps steps;
  // What add is expected to return: whether the SP part of the run was counted.
  bool sp_counted;
  std::int64_t abnormal, it_runs, sp_runs, links, oldmods;
};

// Return code 32 counts as abnormal only when its step ran. From IT it drops the whole run, SP
// part included; from SP it drops only the SP part and the IT part stays counted. Links (IT return
// code 1 or 3) and old-module runs (2 or 4) need a counted SP part but no IT step: {0, 3, 0.0, 1,
// 0, 2.0} gives 0 IT runs, 1 SP run and 1 link.
const account_case account_cases[] = {
    // it_ran, it_rc, it_cpu, sp_ran, sp_rc, sp_cpu
    {"IT 32 stops the run before SP", {1, 32, 1.0, 1, 0, 2.0}, false, 1, 0, 0, 0, 0},
    {"IT 32 and SP 32 abnormal once", {1, 32, 1.0, 1, 32, 2.0}, false, 1, 0, 0, 0, 0},
    {"IT 32 alone", {1, 32, 1.0, 0, 0, 0.0}, false, 1, 0, 0, 0, 0},
    {"SP 32 after a normal IT", {1, 0, 1.0, 1, 32, 2.0}, false, 1, 1, 0, 0, 0},
    {"IT rc 32 without IT step", {0, 32, 0.0, 1, 0, 2.0}, true, 0, 0, 1, 0, 0},
    {"SP 32 without SP step", {0, 0, 0.0, 0, 32, 0.0}, false, 0, 0, 0, 0, 0},
    {"neither step", {0, 0, 0.0, 0, 0, 0.0}, false, 0, 0, 0, 0, 0},
    {"link without IT step", {0, 3, 0.0, 1, 0, 2.0}, true, 0, 0, 1, 1, 0},
    {"link rc 1", {1, 1, 1.0, 1, 0, 2.0}, true, 0, 1, 1, 1, 0},
    {"link rc 3", {1, 3, 1.0, 1, 0, 2.0}, true, 0, 1, 1, 1, 0},
    {"oldmod rc 2", {1, 2, 1.0, 1, 0, 2.0}, true, 0, 1, 1, 0, 1},
    {"oldmod rc 4 without IT step", {0, 4, 0.0, 1, 0, 2.0}, true, 0, 0, 1, 0, 1},
    {"rc 5 neither link nor oldmod", {1, 5, 1.0, 1, 0, 2.0}, true, 0, 1, 1, 0, 0},
    {"rc 0 neither link nor oldmod", {1, 0, 1.0, 1, 0, 2.0}, true, 0, 1, 1, 0, 0},
    {"link needs a counted SP part", {1, 3, 1.0, 0, 0, 0.0}, false, 0, 1, 0, 0, 0},
    {"link lost with SP 32", {1, 3, 1.0, 1, 32, 2.0}, false, 1, 1, 0, 0, 0},
    {"flags only tested against 0", {2, 0, 1.0, -1, 0, 2.0}, true, 0, 1, 1, 0, 0},
    {"SP counted with rejected CPU", {0, 0, 0.0, 1, 0, nan}, true, 0, 0, 1, 0, 0},
};

TEST(AddRun, StepsReturnCodesAndAbnormalRule) {
  for (const account_case &c : account_cases) {
    SCOPED_TRACE(c.what);
    identifier_class_stats s;
    EXPECT_EQ(s.add(c.steps, STD), c.sp_counted);
    EXPECT_EQ(ends_abnormally(c.steps, STD) ? 1 : 0, c.abnormal);
    EXPECT_EQ(s.it().runs[STD], c.it_runs);
    EXPECT_EQ(s.sp().runs[STD], c.sp_runs);
    EXPECT_EQ(s.link_runs[STD], c.links);
    EXPECT_EQ(s.oldmod_runs[STD], c.oldmods);
  }
}

TEST(AddRun, CountsOnlyInItsOwnClass) {
  for (int k = 1; k <= run_class_count; ++k) {
    identifier_class_stats s;
    ASSERT_TRUE(s.add({1, 3, 1.5, 1, 0, 2.5}, k));
    for (std::size_t c = 1; c <= run_class_count; ++c) {
      const std::int64_t want = static_cast<int>(c) == k ? 1 : 0;
      EXPECT_EQ(s.it().runs[c], want) << "class " << k << " seen in " << c;
      EXPECT_EQ(s.sp().runs[c], want) << "class " << k << " seen in " << c;
      EXPECT_EQ(s.link_runs[c], want) << "class " << k << " seen in " << c;
      EXPECT_EQ(s.it().cpu_sum[c], 1.5 * static_cast<double>(want));
      EXPECT_EQ(s.sp().cpu_sum[c], 2.5 * static_cast<double>(want));
    }
  }
}

TEST(AddRun, ClassOutsideOneToEightCountsNothing) {
  for (int k : {0, 9, -1}) {
    identifier_class_stats s;
    EXPECT_FALSE(s.add({1, 32, 1.0, 1, 0, 1.0}, k));
    // IT return code 32 would be abnormal in any class from 1 to 8, so the false here is due to
    // the class number alone.
    EXPECT_FALSE(ends_abnormally({1, 32, 1.0, 1, 0, 1.0}, k));
  }
}

struct cpu_case {
  double seconds;
  bool accepted;
};

TEST(AddRun, CpuAcceptanceForBothSteps) {
  const cpu_case cases[] = {{0.0, true},       {99999.99, true},
                            {100000.0, false}, {-0.01, false},
                            {nan, false},      {std::numeric_limits<double>::infinity(), false}};
  for (const cpu_case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "seconds " << c.seconds);
    identifier_class_stats s;
    s.add(both_parts(c.seconds, c.seconds), DRS);
    EXPECT_EQ(s.it().runs[DRS], 1);
    EXPECT_EQ(s.sp().runs[DRS], 1);
    EXPECT_EQ(s.it().cpu_rejected[DRS], c.accepted ? 0 : 1);
    EXPECT_EQ(s.sp().cpu_rejected[DRS], c.accepted ? 0 : 1);
    EXPECT_EQ(s.it().cpu_sum[DRS], c.accepted ? c.seconds : 0.0);
    EXPECT_EQ(s.sp().cpu_max[DRS], c.accepted ? c.seconds : 0.0);
    EXPECT_EQ(s.sp().cpu_min[DRS], c.accepted ? c.seconds : empty_cpu_minimum);
  }
}

// Only a strictly smaller or larger value replaces a minimum or maximum; a
// zero of the other sign shows in print.
TEST(AddRun, MinimumAndMaximumMoveOnlyOnStrictlyBeyondValues) {
  identifier_class_stats s;
  s.add(it_part(0.0), STD);
  s.add(it_part(-0.0), STD);
  s.add(it_part(-0.0), EDIT);
  s.add(it_part(0.0), EDIT);
  EXPECT_FALSE(std::signbit(s.it().cpu_min[STD]));
  EXPECT_TRUE(std::signbit(s.it().cpu_min[EDIT]));
  EXPECT_FALSE(std::signbit(s.it().cpu_max[STD]));
  EXPECT_FALSE(std::signbit(s.it().cpu_max[EDIT]));  // starts at +0.0
}

TEST(FinishIdentifier, RejectedValueStaysOutOfTheAverage) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{STD, it_part(10.0)}, {STD, it_part(100000.0)}});
  EXPECT_EQ(s.it().runs[STD], 2);
  EXPECT_EQ(s.it().cpu_avg[STD], 10.0);
  EXPECT_EQ(s.it().cpu_min[STD], 10.0);
  EXPECT_EQ(s.it().cpu_max[STD], 10.0);
  EXPECT_EQ(g.it().cpu_rejected[STD], 1);
}

TEST(FinishIdentifier, AllRejectedClassReadsZero) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{STD, it_part(100000.0)}, {STD, it_part(-0.01)}, {STD, it_part(nan)}});
  EXPECT_EQ(s.it().runs[STD], 3);
  EXPECT_EQ(s.it().cpu_rejected[STD], 3);
  EXPECT_EQ(s.it().cpu_avg[STD], 0.0);
  EXPECT_EQ(s.it().cpu_max[STD], 0.0);
  EXPECT_EQ(s.it().cpu_min[STD], 0.0);
  EXPECT_EQ(s.it().cpu_total, 0.0);
}

TEST(FinishIdentifier, MinimumMaximumAndAverageOverAcceptedValues) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(
      g, s,
      {{COST, sp_part(5.0)}, {COST, sp_part(3.0)}, {COST, sp_part(-1.0)}, {COST, sp_part(7.0)}});
  EXPECT_EQ(s.sp().runs[COST], 4);
  EXPECT_EQ(s.sp().cpu_min[COST], 3.0);
  EXPECT_EQ(s.sp().cpu_max[COST], 7.0);
  EXPECT_EQ(s.sp().cpu_avg[COST], 5.0);
  // The IT side of the class never saw a value.
  EXPECT_EQ(s.it().cpu_min[COST], 0.0);
  EXPECT_EQ(s.it().cpu_avg[COST], 0.0);
}

TEST(FinishIdentifier, TotalsCoverAllEightClasses) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s,
                     {{STD, {1, 1, 1.0, 1, 0, 2.0}},
                      {ADA, {1, 2, 4.0, 1, 0, 12.5}},
                      {PROP, it_part(8.0)},
                      {PROP, it_part(200000.0)}});
  EXPECT_EQ(s.it().runs_total, 4);
  EXPECT_EQ(s.sp().runs_total, 2);
  EXPECT_EQ(s.link_runs_total, 1);
  EXPECT_EQ(s.oldmod_runs_total, 1);
  EXPECT_EQ(s.it().cpu_total, 13.0);
  EXPECT_EQ(s.sp().cpu_total, 14.5);
  // The ADA SP part reaches the grand totals too.
  EXPECT_EQ(g.sp().runs_total, 2);
  EXPECT_EQ(g.sp().cpu_total, 14.5);
  EXPECT_EQ(g.it().runs_total, 4);
  EXPECT_EQ(g.it().cpu_total, 13.0);
  EXPECT_EQ(g.link_runs_total, 1);
  EXPECT_EQ(g.oldmod_runs_total, 1);
  EXPECT_EQ(g.sp().runs[ADA], 1);
  EXPECT_EQ(g.oldmod_runs[ADA], 1);
}

TEST(FinishIdentifier, CpuTotalAddsTheClassSumsInClassOrder) {
  identifier_class_stats s;
  s.it().cpu_sum[1] = 1.0e16;  // spacing of doubles here is 2: each further 1.0 rounds away
  s.it().cpu_sum[2] = 1.0;
  s.it().cpu_sum[3] = 1.0;
  s.finish();
  EXPECT_EQ(s.it().cpu_total, 1.0e16);
}

TEST(GrandClassStats, IdentifierWithOnlySpPartsIsActiveInTheClass) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{STD, it_part(2.0)}, {STD, it_part(3.0)}, {STD, it_part(4.0)}});
  process_identifier(g, s, {{STD, sp_part(6.0)}});
  g.finish(2);
  EXPECT_EQ(g.it().most_runs[STD], 3);
  EXPECT_EQ(g.it().fewest_runs[STD], 0);
  EXPECT_EQ(g.it().cpu_min[STD], 0.0);
  EXPECT_EQ(g.it().cpu_max[STD], 4.0);
  EXPECT_EQ(g.sp().most_runs[STD], 1);
  EXPECT_EQ(g.sp().fewest_runs[STD], 0);
  EXPECT_EQ(g.sp().cpu_min[STD], 0.0);
  EXPECT_EQ(g.sp().cpu_max[STD], 6.0);
}

TEST(GrandClassStats, InactiveIdentifiersDoNotCount) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{COST, it_part(1.0)}});
  process_identifier(g, s, {{STD, it_part(5.0)}, {STD, it_part(7.0)}});
  process_identifier(g, s, {{COST, it_part(0.5)}, {COST, it_part(9.0)}, {COST, it_part(2.0)}});
  g.finish(4);
  EXPECT_EQ(g.it().fewest_runs[STD], 2);
  EXPECT_EQ(g.it().most_runs[STD], 2);
  EXPECT_EQ(g.it().cpu_min[STD], 5.0);
  EXPECT_EQ(g.it().fewest_runs[COST], 1);
  EXPECT_EQ(g.it().most_runs[COST], 3);
  EXPECT_EQ(g.it().cpu_min[COST], 0.5);
  EXPECT_EQ(g.it().cpu_max[COST], 9.0);
  // No identifier active in DRS: zeros throughout.
  EXPECT_EQ(g.it().fewest_runs[DRS], 0);
  EXPECT_EQ(g.it().most_runs[DRS], 0);
  EXPECT_EQ(g.it().cpu_min[DRS], 0.0);
  EXPECT_EQ(g.sp().cpu_min[DRS], 0.0);
  EXPECT_EQ(g.it().cpu_avg[DRS], 0.0);
}

TEST(GrandClassStats, FewestTakesTheSmallerWhicheverComesFirst) {
  for (bool small_first : {true, false}) {
    grand_class_stats g;
    identifier_class_stats s;
    const std::initializer_list<classed_run> two = {{DRS, it_part(1.0)}, {DRS, it_part(1.0)}};
    const std::initializer_list<classed_run> five = {{DRS, it_part(1.0)},
                                                     {DRS, it_part(1.0)},
                                                     {DRS, it_part(1.0)},
                                                     {DRS, it_part(1.0)},
                                                     {DRS, it_part(1.0)}};
    process_identifier(g, s, small_first ? two : five);
    process_identifier(g, s, small_first ? five : two);
    EXPECT_EQ(g.it().fewest_runs[DRS], 2) << small_first;
    EXPECT_EQ(g.it().most_runs[DRS], 5) << small_first;
  }
}

TEST(GrandClassStats, AverageRunsDivideByAllListedIdentifiers) {
  struct row {
    std::int64_t id_count, runs, average;
  };
  const row rows[] = {{5, 7, 1}, {4, 3, 0}, {1, 7, 7}, {2, 7, 3}};
  for (const row &r : rows) {
    grand_class_stats g;
    identifier_class_stats s;
    for (std::int64_t i = 0; i < r.runs; ++i) s.add(both_parts(1.0, 1.0), STD);
    s.finish();
    g.merge(s);
    g.finish(r.id_count);
    EXPECT_EQ(g.it().avg_runs[STD], r.average) << r.id_count << " ids, " << r.runs << " runs";
    EXPECT_EQ(g.sp().avg_runs[STD], r.average);
    EXPECT_EQ(g.it().most_runs[STD], r.runs);
    EXPECT_EQ(g.it().fewest_runs[STD], r.runs);
  }
}

TEST(GrandClassStats, CpuAverageOverAcceptedValuesOfAllIdentifiers) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{STD, it_part(10.0)}, {STD, it_part(-1.0)}, {STD, it_part(20.0)}});
  process_identifier(g, s, {{STD, it_part(30.0)}, {STD, it_part(nan)}});
  g.finish(2);
  EXPECT_EQ(g.it().runs[STD], 5);
  EXPECT_EQ(g.it().cpu_rejected[STD], 2);
  EXPECT_EQ(g.it().cpu_sum[STD], 60.0);
  EXPECT_EQ(g.it().cpu_avg[STD], 20.0);
  EXPECT_EQ(g.it().cpu_min[STD], 10.0);
  EXPECT_EQ(g.it().cpu_max[STD], 30.0);
  EXPECT_EQ(g.it().runs_total, 5);
  EXPECT_EQ(g.it().cpu_total, 60.0);
}

TEST(GrandClassStats, AllRejectedOverTheCallAveragesZero) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{STD, sp_part(100000.0)}});
  process_identifier(g, s, {{STD, sp_part(-5.0)}});
  g.finish(2);
  EXPECT_EQ(g.sp().runs[STD], 2);
  EXPECT_EQ(g.sp().cpu_rejected[STD], 2);
  EXPECT_EQ(g.sp().cpu_avg[STD], 0.0);
  EXPECT_EQ(g.sp().cpu_min[STD], 0.0);
  EXPECT_EQ(g.sp().cpu_max[STD], 0.0);
}

TEST(GrandClassStats, SecondCallStartsClean) {
  grand_class_stats g;
  identifier_class_stats s;
  process_identifier(g, s, {{STD, {1, 3, 4.0, 1, 0, 5.0}}, {STD, it_part(100000.0)}});
  g.finish(1);
  ASSERT_EQ(g.it().fewest_runs[STD], 2);

  g = grand_class_stats{};
  process_identifier(g, s, {{COST, it_part(1.0)}});
  g.finish(1);
  EXPECT_EQ(g.it().runs[STD], 0);
  EXPECT_EQ(g.it().fewest_runs[STD], 0);
  EXPECT_EQ(g.it().most_runs[STD], 0);
  EXPECT_EQ(g.sp().fewest_runs[STD], 0);
  EXPECT_EQ(g.it().cpu_min[STD], 0.0);
  EXPECT_EQ(g.it().cpu_max[STD], 0.0);
  EXPECT_EQ(g.it().cpu_rejected[STD], 0);
  EXPECT_EQ(g.link_runs[STD], 0);
  EXPECT_EQ(g.sp().runs_total, 0);
  EXPECT_EQ(g.it().runs_total, 1);
  EXPECT_EQ(g.it().fewest_runs[COST], 1);
  // The identifier figures start cleared as well.
  EXPECT_EQ(s.it().runs[STD], 0);
  EXPECT_EQ(s.it().cpu_rejected[STD], 0);
}

}  // namespace
}  // namespace zacc::stats
