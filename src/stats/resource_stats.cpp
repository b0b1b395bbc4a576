#include "stats/resource_stats.h"

#include <cstddef>
#include <cstring>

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
  for (index t = 1; t <= resource_type_count; ++t) {
    const std::int64_t u = usage[t - 1];
    // A usage outside the limits adds 0, but the run's units for that type are still summed below.
    usage_[t] += u >= 0 && u < usage_count_limit ? u : 0;
  }
  for (index t = 1; t <= resource_type_count; ++t) units_[t] += static_cast<double>(units[t - 1]);
  std::memcpy(pending_units_[static_cast<index>(pending_)].data(), units, sizeof pending_units_[0]);
  if (++pending_ == runs_summed_together) settle();
}

void resource_set::settle() const {
  if (pending_ == 0) return;  // a settled set is only read, from any thread
  if (pending_ == runs_summed_together) {
    // Each run keeps its own accumulator, and the four sums are added in run order, so the
    // rounding equals that of the one-by-one branch below.
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (index t = 0; t < resource_type_count; ++t) {
      s0 += static_cast<double>(pending_units_[0][t]);
      s1 += static_cast<double>(pending_units_[1][t]);
      s2 += static_cast<double>(pending_units_[2][t]);
      s3 += static_cast<double>(pending_units_[3][t]);
    }
    vfru_total_ += s0;
    vfru_total_ += s1;
    vfru_total_ += s2;
    vfru_total_ += s3;
  } else {
    for (index k = 0; k < static_cast<index>(pending_); ++k) {
      double s = 0.0;
      for (index t = 0; t < resource_type_count; ++t)
        s += static_cast<double>(pending_units_[k][t]);
      vfru_total_ += s;
    }
  }
  pending_ = 0;
}

// Carries over the per-type sums alone; vfru_total_ and any pending runs stay behind in id.
void resource_set::merge(const resource_set &id) {
  for (index t = 1; t <= resource_type_count; ++t) {
    usage_[t] += id.usage_[t];
    units_[t] += id.units_[t];
  }
}

double resource_set::summary_vfru_total() const {
  double total = 0.0;
  for (index t = 1; t <= resource_type_count; ++t) {
    if (in_summary_total(units_[t])) total += units_[t];
  }
  return total;
}

summary_left_out resource_set::left_out_of_summary_total() const {
  summary_left_out out;
  for (index t = 1; t <= resource_type_count; ++t) {
    if (in_summary_total(units_[t])) continue;
    ++out.types;
    out.units += units_[t];
  }
  return out;
}

}  // namespace zacc::stats
