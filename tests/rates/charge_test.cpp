// A charge is each amount at its price: CPU hours by program and class,
// resource units by type, kept in parts that add up.
#include "rates/charge.h"

#include <gtest/gtest.h>

namespace zacc::rates {
namespace {

TEST(Charge, EachAmountAtItsPrice) {
  price_list p;
  p.it_cpu_hour[0] = 1.0;     // STD
  p.it_cpu_hour[7] = 10.0;    // PROP
  p.sp_cpu_hour[1] = 4.0;     // EDIT
  p.resource_unit[20] = 0.5;  // MIXER
  charged_usage u;
  u.it_cpu_seconds[0] = 1800.0;  // half an hour
  u.it_cpu_seconds[7] = 360.0;
  u.sp_cpu_seconds[1] = 7200.0;
  u.sp_cpu_seconds[0] = 3600.0;  // priced 0
  u.resource_units[20] = 3.0;
  u.resource_units[21] = 100.0;  // priced 0
  const charge_parts c = charge_of(u, p);
  EXPECT_DOUBLE_EQ(c.it_cpu, 0.5 + 1.0);
  EXPECT_DOUBLE_EQ(c.sp_cpu, 8.0);
  EXPECT_DOUBLE_EQ(c.resource_units, 1.5);
  EXPECT_DOUBLE_EQ(c.total(), 11.0);
}

TEST(Charge, TheChargeOfASumIsTheSumOfTheCharges) {
  price_list p;
  p.sp_cpu_hour.fill(2.0);
  p.resource_unit.fill(0.25);
  charged_usage a, b;
  a.sp_cpu_seconds[2] = 900.0;
  a.resource_units[5] = 4.0;
  b.sp_cpu_seconds[2] = 2700.0;
  b.resource_units[99] = 8.0;
  charge_parts parts = charge_of(a, p);
  parts += charge_of(b, p);
  charged_usage both = a;
  both += b;
  const charge_parts whole = charge_of(both, p);
  EXPECT_DOUBLE_EQ(parts.sp_cpu, whole.sp_cpu);
  EXPECT_DOUBLE_EQ(parts.resource_units, whole.resource_units);
  EXPECT_DOUBLE_EQ(whole.total(), 2.0 + 3.0);
}

TEST(Charge, OfAnIdentifiersFigures) {
  data::identifier_data id;
  id.classes[0].it.cpu_seconds_total = 3600.0;
  id.classes[4].sp.cpu_seconds_total = 1800.0;  // TGS
  id.resources[99].units = 12.5;                // type 100
  const charged_usage u = usage_of(id);
  EXPECT_EQ(u.it_cpu_seconds[0], 3600.0);
  EXPECT_EQ(u.sp_cpu_seconds[4], 1800.0);
  EXPECT_EQ(u.resource_units[99], 12.5);
}

}  // namespace
}  // namespace zacc::rates
