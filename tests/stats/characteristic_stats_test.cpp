// Screening the problem characteristics of counted SP runs against their
// limits, the truncating averages with the DRS divisor, and the merge into
// the figures of the call.
#include "stats/characteristic_stats.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zacc::stats {
namespace {

// Takes characteristic_set through its cycle: add screens the values of one run, finish turns sums
// into truncated averages, and merge carries a finished identifier into a grand set that is
// finished in its turn. A run's array counts from element 0 while the set is indexed by the
// characteristic number itself, and run_with and slot hide that difference. The order of calls
// matters, since finish also turns the minimum of a slot without values from its starting value
// into 0. These numbers name the slots the tests use.
constexpr int plex_size = 1, streams = 5, stream_attrs = 8, economic_blocks = 26, drs_groups = 27,
              drs_cases = 28, interact_changes = 31;

using run_values = std::array<std::int64_t, characteristic_slots>;

// A run whose characteristic k holds v for each (k, v); all others 0.
run_values run_with(std::initializer_list<std::pair<int, std::int64_t>> values) {
  // Zero lies below the accepted range, so a characteristic that is not listed adds nothing to its
  // slot.
  run_values r{};
  // Characteristic k sits in element k - 1: streams, number 5, goes to element 4.
  for (const auto &[k, v] : values) r[static_cast<std::size_t>(k - 1)] = v;
  return r;
}

// No k - 1 here, unlike in run_with: the set is indexed by the number directly.
const characteristic_stats &slot(const characteristic_set &set, int k) {
  return set[static_cast<std::size_t>(k)];
}

// The state before finish: the minimum still holds its starting value, which a smaller accepted
// value replaces.
void expect_empty(const characteristic_stats &s) {
  EXPECT_EQ(s.sum, 0);
  EXPECT_EQ(s.accepted, 0);
  EXPECT_EQ(s.maximum, 0);
  EXPECT_EQ(s.average, 0);
  EXPECT_EQ(s.minimum, empty_characteristic_minimum);
}

// A slot without values once finished: zeros, the minimum included.
void expect_finished_empty(const characteristic_stats &s) {
  EXPECT_EQ(s.sum, 0);
  EXPECT_EQ(s.accepted, 0);
  EXPECT_EQ(s.maximum, 0);
  EXPECT_EQ(s.average, 0);
  EXPECT_EQ(s.minimum, 0);
}

struct screen_case {
  int k;
  std::int64_t value;
  bool accepted;
};

TEST(AddRunCharacteristics, ValueMustLieInOneToLimit) {
  // Values on both sides of a limit show that the limit itself is accepted and the next integer is
  // not. The most negative integer is included because even subtracting 1 from it overflows.
  const screen_case cases[] = {
      {plex_size, 1, true},
      {plex_size, 99999999, true},
      {plex_size, 100000000, false},
      {plex_size, 0, false},
      {plex_size, -1, false},
      {streams, 30000, true},
      {streams, 30001, false},
      {stream_attrs, 50, true},
      {stream_attrs, 51, false},
      {economic_blocks, 1, true},
      {economic_blocks, 2, false},
      {economic_blocks, 0, false},
      {interact_changes, 50000, true},
      {interact_changes, 50001, false},
      {interact_changes, std::numeric_limits<std::int64_t>::min(), false},
  };
  for (const screen_case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "characteristic " << c.k << " value " << c.value);
    // A fresh set for each case, so a count of 1 can come only from this value.
    characteristic_set set;
    set.add(run_with({{c.k, c.value}}).data());
    const characteristic_stats &s = slot(set, c.k);
    if (c.accepted) {
      EXPECT_EQ(s.sum, c.value);
      EXPECT_EQ(s.accepted, 1);
      EXPECT_EQ(s.minimum, c.value);
      EXPECT_EQ(s.maximum, c.value);
    } else {
      // A rejected value must leave every figure alone, the starting minimum included.
      expect_empty(s);
    }
  }
}

TEST(AddRunCharacteristics, EveryNamedSlotAtItsLimitAndOneAbove) {
  characteristic_set set;
  run_values at{}, above{};
  for (int k = 1; k <= named_characteristics; ++k) {
    at[static_cast<std::size_t>(k - 1)] = characteristic_limit(k);
    above[static_cast<std::size_t>(k - 1)] = characteristic_limit(k) + 1;
  }
  // Both runs go into one set, so an accepted count of 1 shows that the first value was taken and
  // the second, one above the limit, was refused.
  set.add(at.data());
  set.add(above.data());
  for (int k = 1; k <= named_characteristics; ++k) {
    EXPECT_EQ(slot(set, k).accepted, 1) << "slot " << k;
    EXPECT_EQ(slot(set, k).maximum, characteristic_limit(k)) << "slot " << k;
  }
}

TEST(AddRunCharacteristics, ZeroDoesNotPullTheMinimumDown) {
  characteristic_set set;
  set.add(run_with({{streams, 12}}).data());
  // The 0 is refused like any value below 1, so it touches neither the count nor the minimum:
  // three values remain, 12 + 4 + 30 = 46.
  set.add(run_with({{streams, 0}}).data());
  set.add(run_with({{streams, 4}}).data());
  set.add(run_with({{streams, 30}}).data());
  set.finish(0);
  const characteristic_stats &s = slot(set, streams);
  EXPECT_EQ(s.accepted, 3);
  EXPECT_EQ(s.sum, 46);
  EXPECT_EQ(s.minimum, 4);
  EXPECT_EQ(s.maximum, 30);
  EXPECT_EQ(s.average, 15);  // 46 / 3, truncated
}

TEST(AddRunCharacteristics, ElementsBeyond31AreNeverExamined) {
  characteristic_set set;
  run_values r{};
  // Starts at the element just after the last named characteristic. A 1 would pass the screen of a
  // named slot, so sums of 0 show that these elements are not read.
  for (std::size_t i = named_characteristics; i < characteristic_slots; ++i) r[i] = 1;
  set.add(r.data());
  set.finish(1);
  for (int k = 1; k <= characteristic_slots; ++k) {
    const characteristic_stats &s = slot(set, k);
    EXPECT_EQ(s.sum, 0) << "slot " << k;
    EXPECT_EQ(s.accepted, 0) << "slot " << k;
    EXPECT_EQ(s.average, 0) << "slot " << k;
  }
  // The blank slots hold zeros, minimum included, as the block prints them.
  for (int k = printed_characteristics; k <= characteristic_slots; ++k)
    EXPECT_EQ(slot(set, k).minimum, 0) << "slot " << k;
}

TEST(FinishCharacteristics, AverageTruncates) {
  characteristic_set set;
  set.add(run_with({{plex_size, 2}}).data());
  set.add(run_with({{plex_size, 3}}).data());
  set.finish(0);
  // 5 / 2 gives 2, not 2.5 or 3.
  EXPECT_EQ(slot(set, plex_size).average, 2);
}

struct drs_case {
  const char *what;
  std::initializer_list<std::int64_t> cases_values;  // "# OF DRS CASES" per counted SP run
  // Passed to finish as the divisor of the average; it is independent of how many values were
  // accepted.
  std::int64_t drs_sp_runs;
  std::int64_t sum, minimum, maximum, average;
};

TEST(FinishCharacteristics, DrsSlotsDivideByDrsSpParts) {
  // The third case has three accepted values but two DRS runs: 60 / 2 = 30, where the accepted
  // count would give 20. The last gives 7 / 3 = 2. With a divisor of 0 the average is 0, while
  // sum, minimum and maximum keep the accepted value.
  const drs_case cases[] = {
      {"one DRS run with 10, two STD runs with 0", {10, 0, 0}, 1, 10, 10, 10, 10},
      {"STD runs only", {10, 0}, 0, 10, 10, 10, 0},
      {"divisor is not the accepted count", {10, 20, 30}, 2, 60, 10, 30, 30},
      {"more DRS parts than values", {7}, 3, 7, 7, 7, 2},
  };
  for (const drs_case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int k : {drs_groups, drs_cases}) {
      characteristic_set set;
      for (std::int64_t v : c.cases_values) set.add(run_with({{k, v}}).data());
      set.finish(c.drs_sp_runs);
      const characteristic_stats &s = slot(set, k);
      EXPECT_EQ(s.sum, c.sum) << "slot " << k;
      EXPECT_EQ(s.minimum, c.minimum) << "slot " << k;
      EXPECT_EQ(s.maximum, c.maximum) << "slot " << k;
      EXPECT_EQ(s.average, c.average) << "slot " << k;
    }
  }
}

TEST(FinishCharacteristics, DrsRunCountDoesNotAffectOtherSlots) {
  characteristic_set set;
  set.add(run_with({{plex_size, 9}, {29, 9}}).data());
  // Dividing these slots by the 3 given here would make their averages 3; they divide by their
  // accepted count of 1. Slot 29 is the direct neighbour of the DRS slots.
  set.finish(3);
  EXPECT_EQ(slot(set, plex_size).average, 9);
  EXPECT_EQ(slot(set, 29).average, 9);
}

TEST(FinishCharacteristics, NoValuesFinishAsZeros) {
  characteristic_set set;
  for (int k = 1; k <= named_characteristics; ++k) {
    SCOPED_TRACE(::testing::Message() << "slot " << k);
    // Checked on both sides of finish, because the change of the minimum to 0 is finish's work.
    expect_empty(slot(set, k));
  }
  set.finish(0);
  for (int k = 1; k <= named_characteristics; ++k) {
    SCOPED_TRACE(::testing::Message() << "slot " << k);
    expect_finished_empty(slot(set, k));
  }
}

// An accepted value equal to the empty minimum finishes as a minimum of 0,
// as the identifier's block prints it and the merge takes it.
TEST(FinishCharacteristics, MinimumAtTheEmptyValueFinishesAsZero) {
  characteristic_set set;
  set.add(run_with({{plex_size, empty_characteristic_minimum}}).data());
  set.finish(0);
  EXPECT_EQ(slot(set, plex_size).minimum, 0);
  EXPECT_EQ(slot(set, plex_size).maximum, empty_characteristic_minimum);
  characteristic_set grand;
  // The grand set is not finished here, so its 0 comes from the merge. The slot has an accepted
  // value, so its minimum of 0 is taken over as a real one.
  grand.merge(set);
  EXPECT_EQ(slot(grand, plex_size).minimum, 0);
}

// An identifier from begin to merge.
void process_identifier(characteristic_set &grand, std::initializer_list<run_values> runs,
                        std::int64_t drs_sp_runs) {
  characteristic_set id;
  for (const run_values &r : runs) id.add(r.data());
  // finish must come before merge: the merge takes the minimum as finish leaves it.
  id.finish(drs_sp_runs);
  grand.merge(id);
}

TEST(MergeCharacteristics, IdentifierWithoutValuesLeavesTheGrandSlot) {
  characteristic_set grand;
  process_identifier(grand, {run_with({{plex_size, 100}})}, 0);
  // The first identifier has no streams value and so a finished minimum of 0. If the merge took
  // that, the grand minimum would be 0 instead of 4; a slot with nothing accepted has to be passed
  // over.
  process_identifier(grand, {run_with({{streams, 4}}), run_with({{streams, 6}})}, 0);
  grand.finish(0);
  const characteristic_stats &s = slot(grand, streams);
  EXPECT_EQ(s.minimum, 4);
  EXPECT_EQ(s.maximum, 6);
  EXPECT_EQ(s.average, 5);
  EXPECT_EQ(s.accepted, 2);
  EXPECT_EQ(slot(grand, plex_size).minimum, 100);
  expect_finished_empty(slot(grand, stream_attrs));
}

TEST(MergeCharacteristics, GrandAverageIsOverAllValuesNotOverIdentifierAverages) {
  characteristic_set grand;
  process_identifier(grand, {run_with({{plex_size, 10}})}, 0);
  process_identifier(
      grand, {run_with({{plex_size, 1}}), run_with({{plex_size, 1}}), run_with({{plex_size, 1}})},
      0);
  grand.finish(0);
  EXPECT_EQ(slot(grand, plex_size).average, 3);  // 13 / 4; the mean of averages would be 5
  EXPECT_EQ(slot(grand, plex_size).minimum, 1);
  EXPECT_EQ(slot(grand, plex_size).maximum, 10);
}

TEST(MergeCharacteristics, GrandDrsAverageDividesByGrandDrsSpParts) {
  characteristic_set grand;
  process_identifier(grand, {run_with({{drs_cases, 10}, {drs_groups, 3}})}, 1);
  process_identifier(grand, {run_with({{drs_cases, 5}})}, 0);
  // The grand divisor is the argument, not the sum of the counts given to the identifiers: 15 / 4
  // = 3, although those counts add up to 1.
  grand.finish(4);
  EXPECT_EQ(slot(grand, drs_cases).sum, 15);
  EXPECT_EQ(slot(grand, drs_cases).average, 3);
  EXPECT_EQ(slot(grand, drs_groups).average, 0);  // 3 / 4
  characteristic_set none;
  process_identifier(none, {run_with({{drs_cases, 10}})}, 0);
  none.finish(0);
  EXPECT_EQ(slot(none, drs_cases).average, 0);
}

TEST(MergeCharacteristics, SecondCallStartsClean) {
  characteristic_set grand;
  process_identifier(grand, {run_with({{streams, 2}})}, 0);
  grand.finish(0);
  // A finished set is not a starting state, as its empty slots hold a minimum of 0 that lies below
  // any accepted value. Assigning a new set restores the starting minimums.
  grand = characteristic_set{};
  process_identifier(grand, {run_with({{plex_size, 8}})}, 0);
  grand.finish(0);
  expect_finished_empty(slot(grand, streams));
  EXPECT_EQ(slot(grand, plex_size).average, 8);
}

}  // namespace
}  // namespace zacc::stats
