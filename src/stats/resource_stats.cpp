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

// A run's sum in type order is one chain of 100 dependent additions. Where
// every partial sum is exact, any order gives the exact sum, and so the
// very double of the chain: then the amounts are summed in four lanes as
// they are read, and the sum goes into the total at once.
//
// Every partial sum is exact when the nonzero amounts' biased exponents lie
// within exact_exponent_spread of each other (none infinite or NaN): with
// exponents in [lo, hi] (a subnormal's counted as 1), each amount is an
// integer multiple of 2^(lo-150) below 2^(hi-126) in magnitude, so any sum
// of at most 100 < 2^7 of them is k * 2^(lo-150) with |k| < 2^(hi-lo+31);
// with hi - lo <= 22 that is below 2^53, which a double holds exactly.
// An exact zero sum is +0.0 in any order, as in the chain, which starts at
// +0.0 (x + -x and +0.0 + -0.0 both round to +0.0).
void resource_set::add(const std::int16_t *usage, const float *units) {
  for (index t = 1; t <= resource_type_count; ++t) {
    const std::int64_t u = usage[t - 1];
    usage_[t] += u >= 0 && u < usage_count_limit ? u : 0;
  }
  double lanes[4] = {0.0, 0.0, 0.0, 0.0};
  std::uint32_t low = exponent_of_nonfinite, high = 0;
  static_assert(resource_type_count % 4 == 0);
  for (index t = 0; t < resource_type_count; t += 4) {
    for (index k = 0; k < 4; ++k) {
      const double u = static_cast<double>(units[t + k]);
      units_[t + k + 1] += u;
      lanes[k] += u;
      std::uint32_t bits;
      std::memcpy(&bits, &units[t + k], sizeof bits);
      const std::uint32_t e = bits >> 23 & exponent_of_nonfinite;
      high = e > high ? e : high;
      // Zeros take no part; a subnormal's multiple is that of exponent 1.
      const std::uint32_t floor = (bits & 0x7fffffffu) == 0 ? exponent_of_nonfinite : e | (e == 0);
      low = floor < low ? floor : low;
    }
  }
  if (high < exponent_of_nonfinite && (high < low || high - low <= exact_exponent_spread)) {
    settle();  // the runs before it go in first
    vfru_total_ += (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    return;
  }
  std::memcpy(pending_units_[static_cast<index>(pending_)].data(), units, sizeof pending_units_[0]);
  if (++pending_ == runs_summed_together) settle();
}

void resource_set::settle() const {
  if (pending_ == 0) return;  // a settled set is only read, from any thread
  if (pending_ == runs_summed_together) {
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
