#include "charge.h"

#include <cstddef>

namespace zacc::rates {

charged_usage &charged_usage::operator+=(const charged_usage &other) {
  for (std::size_t c = 0; c < it_cpu_seconds.size(); ++c)
    it_cpu_seconds[c] += other.it_cpu_seconds[c];
  for (std::size_t c = 0; c < sp_cpu_seconds.size(); ++c)
    sp_cpu_seconds[c] += other.sp_cpu_seconds[c];
  for (std::size_t t = 0; t < resource_units.size(); ++t)
    resource_units[t] += other.resource_units[t];
  return *this;
}

charge_parts &charge_parts::operator+=(const charge_parts &other) {
  it_cpu += other.it_cpu;
  sp_cpu += other.sp_cpu;
  resource_units += other.resource_units;
  return *this;
}

charge_parts charge_of(const charged_usage &usage, const price_list &prices) {
  charge_parts parts;
  for (std::size_t c = 0; c < usage.it_cpu_seconds.size(); ++c)
    parts.it_cpu += usage.it_cpu_seconds[c] / seconds_per_hour * prices.it_cpu_hour[c];
  for (std::size_t c = 0; c < usage.sp_cpu_seconds.size(); ++c)
    parts.sp_cpu += usage.sp_cpu_seconds[c] / seconds_per_hour * prices.sp_cpu_hour[c];
  for (std::size_t t = 0; t < usage.resource_units.size(); ++t)
    parts.resource_units += usage.resource_units[t] * prices.resource_unit[t];
  return parts;
}

charged_usage usage_of(const data::identifier_data &id) {
  charged_usage u;
  for (std::size_t c = 0; c < u.it_cpu_seconds.size(); ++c)
    u.it_cpu_seconds[c] = id.classes[c].it.cpu_seconds_total;
  for (std::size_t c = 0; c < u.sp_cpu_seconds.size(); ++c)
    u.sp_cpu_seconds[c] = id.classes[c].sp.cpu_seconds_total;
  for (std::size_t t = 0; t < u.resource_units.size(); ++t)
    u.resource_units[t] = id.resources[t].units;
  return u;
}

}  // namespace zacc::rates
