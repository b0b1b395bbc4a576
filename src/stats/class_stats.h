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

// Default-constructed = the cleared state of an identifier.
struct identifier_class_stats {
  class_counts it_runs{};
  class_seconds it_cpu_sum{};
  class_seconds it_cpu_min = filled_seconds(empty_cpu_minimum);  // 0.0 after finishing if empty
  class_seconds it_cpu_max{};
  class_counts it_cpu_rejected{};
  class_seconds it_cpu_avg{};
  class_counts sp_runs{};
  class_seconds sp_cpu_sum{};
  class_seconds sp_cpu_min = filled_seconds(empty_cpu_minimum);
  class_seconds sp_cpu_max{};
  class_counts sp_cpu_rejected{};
  class_seconds sp_cpu_avg{};
  class_counts link_runs{};    // counted SP parts with it_return_code 1 or 3
  class_counts oldmod_runs{};  // counted SP parts with it_return_code 2 or 4

  // Formed when the identifier is finished; SP totals cover all 8 classes.
  std::int64_t it_runs_total = 0, sp_runs_total = 0, link_runs_total = 0, oldmod_runs_total = 0;
  double it_cpu_total = 0.0, sp_cpu_total = 0.0;
};

// Default-constructed = the cleared state of a call.
struct grand_class_stats {
  class_counts grand_it_runs{}, grand_sp_runs{};
  class_counts grand_link_runs{}, grand_oldmod_runs{};
  class_seconds grand_it_cpu_sum{}, grand_sp_cpu_sum{};
  class_counts grand_it_cpu_rejected{}, grand_sp_cpu_rejected{};
  class_seconds grand_it_cpu_min = filled_seconds(empty_cpu_minimum);
  class_seconds grand_sp_cpu_min = filled_seconds(empty_cpu_minimum);
  class_seconds grand_it_cpu_max{}, grand_sp_cpu_max{};
  class_counts most_it_runs{}, most_sp_runs{};
  class_counts fewest_it_runs{}, fewest_sp_runs{};  // 0 while no identifier is active
  class_counts avg_it_runs{}, avg_sp_runs{};        // per listed identifier, at the end
  class_seconds grand_it_cpu_avg{}, grand_sp_cpu_avg{};

  std::int64_t grand_it_runs_total = 0, grand_sp_runs_total = 0;
  std::int64_t grand_link_runs_total = 0, grand_oldmod_runs_total = 0;
  double grand_it_cpu_total = 0.0, grand_sp_cpu_total = 0.0;

  // Identifiers merged so far that were active in the class (it_runs or
  // sp_runs not 0); the first of them sets the fewest-runs figures.
  class_counts active_identifiers{};
};

void reset_grand_class_stats(grand_class_stats &g);
void begin_identifier_class_stats(identifier_class_stats &s);

// Counts the IT and SP parts of a run of class 1..8. A run adds at most 1 to
// abnormal_count: an IT part ending with 32 stops the run before its SP part
// is looked at. Returns whether the SP part was counted; only then do the
// run's characteristics and resource units count. A class number outside
// 1..8 counts nothing.
bool account_run(identifier_class_stats &s, const run_steps &run, int class_number,
                 std::int64_t &abnormal_count);

// Empty minima to 0.0, averages, identifier totals; adds the rejected counts
// to the grand ones.
void finish_identifier_class_stats(identifier_class_stats &s, grand_class_stats &g);

// Takes a finished identifier into the grand figures. Minimum, maximum and
// fewest/most only consider classes in which the identifier is active.
void merge_identifier_class_stats(const identifier_class_stats &s, grand_class_stats &g);

// Averages over the call; id_count is the number of listed identifiers,
// selected or not.
void finish_grand_class_stats(grand_class_stats &g, std::int64_t id_count);

}  // namespace zacc::stats

#endif
