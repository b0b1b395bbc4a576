#include "stats/characteristic_stats.h"

#include <cstddef>

#include "stats/tables.h"

namespace zacc::stats {

namespace {

using index = std::size_t;

static_assert(characteristic_names.size() == characteristic_slots + 1);
static_assert(characteristic_limits.size() == characteristic_slots + 1);

}  // namespace

const char *characteristic_name_words(int k) {
  if (k < 1 || k > characteristic_slots) k = 0;
  return characteristic_names[static_cast<index>(k)].data();
}

std::int64_t characteristic_limit(int k) {
  if (k < 1 || k > named_characteristics) return 0;
  return characteristic_limits[static_cast<index>(k)];
}

void characteristic_set::add(const std::int64_t *characteristics) {
  for (index k = 1; k <= named_characteristics; ++k) {
    const std::int64_t v = characteristics[k - 1];
    if (v <= 0 || v > characteristic_limits[k]) continue;
    characteristic_stats &s = slots_[k];
    s.sum += v;
    ++s.accepted;
    if (v < s.minimum) s.minimum = v;
    if (v > s.maximum) s.maximum = v;
  }
}

// Same rule for an identifier and for the call: the DRS slots divide by the
// DRS SP parts, every other slot by its accepted count.
void characteristic_set::finish(std::int64_t drs_sp_runs) {
  for (index k = 1; k <= named_characteristics; ++k) {
    characteristic_stats &s = slots_[k];
    const bool drs = k == drs_data_groups_slot || k == drs_cases_slot;
    const std::int64_t divisor = drs ? drs_sp_runs : s.accepted;
    if (divisor > 0) s.average = s.sum / divisor;
    // Also where an accepted value equals the empty minimum: the identifier's
    // block has always printed it as 0 and merged it as 0.
    if (s.minimum == empty_characteristic_minimum) s.minimum = 0;
  }
}

void characteristic_set::merge(const characteristic_set &id) {
  for (index k = 1; k <= named_characteristics; ++k) {
    const characteristic_stats &from = id.slots_[k];
    if (from.sum == 0) continue;
    characteristic_stats &to = slots_[k];
    to.sum += from.sum;
    to.accepted += from.accepted;
    if (from.minimum < to.minimum) to.minimum = from.minimum;
    if (from.maximum > to.maximum) to.maximum = from.maximum;
  }
}

}  // namespace zacc::stats
