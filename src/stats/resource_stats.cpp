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

void resource_set::add(const std::int16_t *usage, const float *units) {
  double run_units = 0.0;
  for (index t = 1; t <= resource_type_count; ++t) {
    const std::int64_t u = usage[t - 1];
    if (u >= 0 && u < usage_count_limit) types_[t].usage += u;
    const double f = units[t - 1];
    types_[t].units += f;
    run_units += f;
  }
  vfru_total_ += run_units;
}

void resource_set::merge(const resource_set &id) {
  for (index t = 1; t <= resource_type_count; ++t) {
    types_[t].usage += id.types_[t].usage;
    types_[t].units += id.types_[t].units;
  }
}

double resource_set::summary_vfru_total() const {
  double total = 0.0;
  for (index t = 1; t <= resource_type_count; ++t) {
    const double u = types_[t].units;
    if (u >= 0.0 && u < summary_units_limit) total += u;
  }
  return total;
}

}  // namespace zacc::stats
