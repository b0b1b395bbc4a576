// Run classes and the per-class statistics of runs: counts, CPU seconds,
// links and old-module runs, kept per identifier and over all identifiers of
// a call. Plain fixed arrays indexed by class number 1..8 ([0] unused).
#ifndef ZACC_STATS_CLASS_STATS_H
#define ZACC_STATS_CLASS_STATS_H

#include <array>
#include <cstdint>

#include "zacc/format/run_class.h"

namespace zacc::stats {

using format::classify_run;
using format::drs_class;
using format::no_class;
using format::run_class_count;  // STD, EDIT, COST, DRS, TGS, ADA, PCES, PROP
using format::sp_class_count;   // classes 1..5 have SP rows and columns

// Start value of a CPU minimum before any value has been accepted.
inline constexpr double empty_cpu_minimum = 1.0e35;
inline constexpr double cpu_seconds_limit = 100000.0;
inline constexpr std::int64_t abnormal_return_code = 32;

using class_counts = std::array<std::int64_t, run_class_count + 1>;
using class_seconds = std::array<double, run_class_count + 1>;

// The fields of one run that decide how it counts.
struct run_steps {
  std::int64_t it_ran, it_return_code;
  double it_cpu_seconds;
  std::int64_t sp_ran, sp_return_code;
  double sp_cpu_seconds;
};

// 0.0 <= x < 100000.0; a NaN fails both comparisons and is not accepted.
inline bool is_accepted_cpu(double x) { return x >= 0.0 && x < cpu_seconds_limit; }

// One text word (8 bytes, not terminated): the class's name, "GARB" for 0
// and for any number outside 1..8.
const char *class_word(int class_number);
// One text word by edit_flag: "NEW", "EDIT", or "GARB" for any other value.
const char *kind_word(std::int64_t edit_flag);

constexpr class_seconds filled_seconds(double v) {
  class_seconds a{};
  a.fill(v);
  return a;
}

// Whether a run of class 1..8 ends abnormally: its IT part ran and ended with
// 32, or its SP part did. A run ends abnormally at most once (an IT part
// ending with 32 stops it before its SP part is looked at); a class outside
// 1..8 never does.
constexpr bool ends_abnormally(const run_steps &run, int class_number) {
  if (class_number < 1 || class_number > run_class_count) return false;
  return (run.it_ran != 0 && run.it_return_code == abnormal_return_code) ||
         (run.sp_ran != 0 && run.sp_return_code == abnormal_return_code);
}

// Whether the IT part of a run counts in the class statistics: a run of
// class 1..8 whose IT part ran (any non-zero flag) and did not end
// abnormally.
constexpr bool it_part_counts(const run_steps &run, int class_number) {
  if (class_number < 1 || class_number > run_class_count) return false;
  return run.it_ran != 0 && run.it_return_code != abnormal_return_code;
}

// Whether the SP part of a run counts (and with it the run's
// characteristics and resource units): a run of class 1..8 whose IT part did
// not end abnormally, and whose SP part ran and did not.
constexpr bool sp_part_counts(const run_steps &run, int class_number) {
  if (class_number < 1 || class_number > run_class_count) return false;
  if (run.it_ran != 0 && run.it_return_code == abnormal_return_code) return false;
  return run.sp_ran != 0 && run.sp_return_code != abnormal_return_code;
}

// The two steps of a run that the class statistics count apart: the input
// translator's and the simulation program's. Their figures are one table
// of two rows, by step.
enum run_step : std::size_t { it_step = 0, sp_step = 1 };
inline constexpr std::size_t run_step_count = 2;
// The classes the reports show a step's figures of: all 8 for the input
// translator, 1..5 for the simulation program (which counts all 8).
inline constexpr std::array<int, run_step_count> shown_classes{run_class_count, sp_class_count};

// One step's runs per class, for one identifier.
struct step_class_stats {
  class_counts runs{};
  class_seconds cpu_sum{};
  class_seconds cpu_min = filled_seconds(empty_cpu_minimum);  // 0.0 after finishing if empty
  class_seconds cpu_max{};
  class_counts cpu_rejected{};
  class_seconds cpu_avg{};
  // Formed by finish, over all 8 classes.
  std::int64_t runs_total = 0;
  double cpu_total = 0.0;
};

// The runs of one identifier per class. Default-constructed = the cleared
// state of an identifier.
struct identifier_class_stats {
  std::array<step_class_stats, run_step_count> steps;
  class_counts link_runs{};    // counted SP parts with it_return_code 1 or 3
  class_counts oldmod_runs{};  // counted SP parts with it_return_code 2 or 4
  // Formed by finish.
  std::int64_t link_runs_total = 0, oldmod_runs_total = 0;

  step_class_stats &it() { return steps[it_step]; }
  step_class_stats &sp() { return steps[sp_step]; }
  const step_class_stats &it() const { return steps[it_step]; }
  const step_class_stats &sp() const { return steps[sp_step]; }

  // Counts the IT and SP parts of a run of class 1..8; a part that ends
  // abnormally does not count, and an IT part ending with 32 stops the run
  // before its SP part. Returns whether the SP part was counted; only then
  // do the run's characteristics and resource units count. A class number
  // outside 1..8 counts nothing.
  bool add(const run_steps &run, int class_number);

  // Empty minima to 0.0, averages, identifier totals.
  void finish();
};

// One step's runs per class over all identifiers of a call.
struct grand_step_stats {
  class_counts runs{};
  class_seconds cpu_sum{};
  class_counts cpu_rejected{};
  class_seconds cpu_min = filled_seconds(empty_cpu_minimum);
  class_seconds cpu_max{};
  class_counts most_runs{};
  class_counts fewest_runs{};  // 0 while no identifier is active
  class_counts avg_runs{};     // per listed identifier, at the end
  class_seconds cpu_avg{};
  std::int64_t runs_total = 0;
  double cpu_total = 0.0;
};

// The runs of all identifiers of a call. Default-constructed = the cleared
// state of a call.
struct grand_class_stats {
  std::array<grand_step_stats, run_step_count> steps;
  class_counts link_runs{}, oldmod_runs{};
  std::int64_t link_runs_total = 0, oldmod_runs_total = 0;

  // Identifiers merged so far that were active in the class (IT or SP runs
  // not 0); the first of them sets the fewest-runs figures.
  class_counts active_identifiers{};

  grand_step_stats &it() { return steps[it_step]; }
  grand_step_stats &sp() { return steps[sp_step]; }
  const grand_step_stats &it() const { return steps[it_step]; }
  const grand_step_stats &sp() const { return steps[sp_step]; }

  // Takes a finished identifier in, in the order of the call. Minimum,
  // maximum, fewest/most and the CPU sums only consider classes in which
  // the identifier is active.
  void merge(const identifier_class_stats &s);

  // Averages over the call; id_count is the number of listed identifiers,
  // selected or not.
  void finish(std::int64_t id_count);
};

}  // namespace zacc::stats

#endif
