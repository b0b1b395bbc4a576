// Usage counts and resource units (VFRU) per resource type of counted SP
// runs, per identifier and over all identifiers, with the identifier's total
// of resource units.
#ifndef ZACC_STATS_RESOURCE_STATS_H
#define ZACC_STATS_RESOURCE_STATS_H

#include <array>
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

using resource_set = std::array<resource_stats, resource_type_count + 1>;  // [1..100]

static_assert(resource_print_order.size() == resource_type_count);

// Two text words (16 bytes, not terminated) naming type t 1..100; blanks for
// any other t.
const char *resource_type_name_words(int t);

void reset_grand_resources(resource_set &grand);
void begin_identifier_resources(resource_set &id, double &id_vfru_total);

// Adds a run's 100 usage counts and unit amounts (type 1 first). The run's
// amounts are summed first, in type order, and that sum goes into
// id_vfru_total, so the total rounds the same whatever came before.
void add_run_resources(resource_set &id, double &id_vfru_total, const std::int16_t *usage,
                       const float *units);

void merge_identifier_resources(const resource_set &id, resource_set &grand);

// Sum over the types, in type order, of the grand units that lie in
// 0.0 <= units < 1.0e7.
double summary_vfru_total(const resource_set &grand);

}  // namespace zacc::stats

#endif
