// Usage counts and resource units (VFRU) per resource type of counted SP
// runs, per identifier and over all identifiers, with the identifier's total
// of resource units.
#ifndef ZACC_STATS_RESOURCE_STATS_H
#define ZACC_STATS_RESOURCE_STATS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "stats/tables.h"  // resource_print_order

namespace zacc::stats {

struct resource_stats {
  std::int64_t usage = 0;  // sum of the usage counts 0..999
  double units = 0.0;      // sum of the resource units, unscreened
};

inline constexpr int resource_type_count = 100;
inline constexpr std::int64_t usage_count_limit = 1000;  // counts of 1000 or more are ignored
inline constexpr double summary_units_limit = 1.0e7;     // grand units left out of the total

// Whether a run's VFRU used counts in the run log's total (and with it the
// matrix totals line's VFRU): below 1.0e7.
inline constexpr double run_log_vfru_limit = 1.0e7;
inline bool counts_in_run_log_vfru(double vfru_used) { return vfru_used < run_log_vfru_limit; }

static_assert(resource_print_order.size() == resource_type_count);

// Whether a type's grand units go into the summary's total: 0.0 <= units <
// 1.0e7. Those that do not still print on their own line.
inline bool in_summary_total(double units) { return units >= 0.0 && units < summary_units_limit; }

// The types the summary's total leaves out, and the sum of their units.
struct summary_left_out {
  std::int64_t types = 0;
  double units = 0.0;
};

// Two text words (16 bytes, not terminated) naming type t 1..100; blanks for
// any other t.
const char *resource_type_name_words(int t);

// A run's resource units: its 100 amounts summed in type order, as the
// VFRU total of a resource set takes each run.
inline double run_units_total(const float *units) {
  double s = 0.0;
  for (std::size_t t = 0; t < resource_type_count; ++t) s += static_cast<double>(units[t]);
  return s;
}

// run_units_total of four runs at once, each summed in type order as it
// sums them (the same bits), side by side so that one run's additions wait
// for no other's.
inline void four_run_units_totals(const float *const runs[4], double totals[4]) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (std::size_t t = 0; t < resource_type_count; ++t) {
    s0 += static_cast<double>(runs[0][t]);
    s1 += static_cast<double>(runs[1][t]);
    s2 += static_cast<double>(runs[2][t]);
    s3 += static_cast<double>(runs[3][t]);
  }
  totals[0] = s0;
  totals[1] = s1;
  totals[2] = s2;
  totals[3] = s3;
}

// The resources of an identifier, or of all identifiers of a call.
// Default-constructed = the cleared state.
class resource_set {
 public:
  // Type t 1..100 (0 is unused, and zero).
  resource_stats operator[](std::size_t t) const { return {usage_[t], units_[t]}; }
  // The resource units of the runs added, each run's summed first.
  double vfru_total() const {
    settle();
    return vfru_total_;
  }

  // Adds a run's 100 usage counts and unit amounts (type 1 first). The
  // run's amounts are summed first, in type order, and that sum goes into
  // the VFRU total, so the total rounds the same whatever came before.
  void add(const std::int16_t *usage, const float *units);

  // Takes an identifier in: every type, without condition (the VFRU total
  // stays the identifier's).
  void merge(const resource_set &id);

  // Sum over the types, in type order, of the units that lie in
  // 0.0 <= units < 1.0e7: the summary's total.
  double summary_vfru_total() const;
  // The types summary_vfru_total leaves out, their units summed in type order.
  summary_left_out left_out_of_summary_total() const;

 private:
  // A run's sum is a chain of 100 additions that nothing else waits for:
  // the sums of a few runs are taken together, each in its own chain, and
  // go into the total in run order.
  static constexpr int runs_summed_together = 4;
  void settle() const;

  // By type [1..100], the counts apart from the units: adding a run is then
  // two runs of independent additions that the processor takes several at a
  // time, each type's sum still in run order.
  std::array<std::int64_t, resource_type_count + 1> usage_{};
  std::array<double, resource_type_count + 1> units_{};
  mutable double vfru_total_ = 0.0;
  mutable int pending_ = 0;
  mutable std::array<std::array<float, resource_type_count>, runs_summed_together> pending_units_;
};

}  // namespace zacc::stats

#endif
