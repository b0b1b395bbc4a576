#include "stats/resource_stats.h"

#include <cstddef>

namespace zacc::stats {

namespace {

using index = std::size_t;

static_assert(resource_type_names.size() == resource_type_count + 1);

}  // namespace

const char *resource_type_name_words(int t) {
  if (t < 1 || t > resource_type_count) t = 0;
  return resource_type_names[static_cast<index>(t)].data();
}

void reset_grand_resources(resource_set &grand) { grand = resource_set{}; }

void begin_identifier_resources(resource_set &id, double &id_vfru_total) {
  id = resource_set{};
  id_vfru_total = 0.0;
}

void add_run_resources(resource_set &id, double &id_vfru_total, const std::int16_t *usage,
                       const float *units) {
  double run_units = 0.0;
  for (index t = 1; t <= resource_type_count; ++t) {
    const std::int64_t u = usage[t - 1];
    if (u >= 0 && u < usage_count_limit) id[t].usage += u;
    const double f = units[t - 1];
    id[t].units += f;
    run_units += f;
  }
  id_vfru_total += run_units;
}

void merge_identifier_resources(const resource_set &id, resource_set &grand) {
  for (index t = 1; t <= resource_type_count; ++t) {
    grand[t].usage += id[t].usage;
    grand[t].units += id[t].units;
  }
}

double summary_vfru_total(const resource_set &grand) {
  double total = 0.0;
  for (index t = 1; t <= resource_type_count; ++t) {
    const double u = grand[t].units;
    if (u >= 0.0 && u < summary_units_limit) total += u;
  }
  return total;
}

}  // namespace zacc::stats
