// What a group's usage costs at a price list: its CPU hours of each
// program and class and its resource units of each type, each at its
// price. The parts are kept apart, so that a statement can show them.
#ifndef ZACC_RATES_CHARGE_H
#define ZACC_RATES_CHARGE_H

#include <array>

#include "rates.h"
#include "zacc/data.h"

namespace zacc::rates {

// The usage that is charged for: accepted CPU seconds by program and
// class, resource units by type.
struct charged_usage {
  std::array<double, data::class_count> it_cpu_seconds{};          // class 1..8 at [0..7]
  std::array<double, data::class_count> sp_cpu_seconds{};          // class 1..8 at [0..7]
  std::array<double, data::resource_type_count> resource_units{};  // type t at [t-1]

  charged_usage &operator+=(const charged_usage &other);
};

struct charge_parts {
  double it_cpu = 0.0;          // input translator CPU hours at their prices
  double sp_cpu = 0.0;          // simulation program CPU hours at their prices
  double resource_units = 0.0;  // resource units at their prices
  double total() const { return it_cpu + sp_cpu + resource_units; }

  charge_parts &operator+=(const charge_parts &other);
};

inline constexpr double seconds_per_hour = 3600.0;

// Each amount times its price, summed in class and type order.
charge_parts charge_of(const charged_usage &usage, const price_list &prices);

// The usage of an identifier's figures: its classes' accepted CPU seconds
// and its resource units (the matrix's VFRU, every type).
charged_usage usage_of(const data::identifier_data &id);

}  // namespace zacc::rates

#endif
