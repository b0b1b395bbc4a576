// A statement's lines at the account's prices, rounded to the hundredth
// part by part, and totals that are the sums of the lines.
#include "rates/statement.h"

#include <gtest/gtest.h>

namespace zacc::rates {
namespace {

TEST(Statement, AmountsToTheHundredth) {
  const struct {
    cents c;
    const char *text;
  } cases[] = {{0, "0.00"}, {5, "0.05"}, {-5, "-0.05"}, {123456, "1234.56"}, {-100, "-1.00"}};
  for (const auto &c : cases) EXPECT_EQ(amount_text(c.c), c.text);
}

TEST(Statement, EachPartRoundedAndTheTotalsTheSumsOfTheLines) {
  price_list p;
  p.sp_cpu_hour[0] = 1.0;
  p.resource_unit[0] = 0.001;
  charged_usage a, b;
  a.sp_cpu_seconds[0] = 18.0;  // 0.005 an hour: rounds to 0.01
  a.resource_units[0] = 4.0;   // 0.004: rounds to 0.00
  b.sp_cpu_seconds[0] = 18.0;
  b.resource_units[0] = 4.0;
  statement st;
  st.lines = {line_of("X", 2, a, p), line_of("Y", 3, b, p)};
  EXPECT_EQ(st.lines[0].sp_cpu_charge, 1);
  EXPECT_EQ(st.lines[0].resource_units_charge, 0);
  EXPECT_DOUBLE_EQ(st.lines[0].sp_cpu_hours, 0.005);
  const statement_line t = st.total();
  EXPECT_EQ(t.runs, 5);
  EXPECT_EQ(t.sp_cpu_charge, 2);  // the lines' cents, not the rounded sum of their usage (0.01)
  EXPECT_EQ(t.resource_units_charge, 0);
  EXPECT_EQ(t.charge(), 2);
  EXPECT_DOUBLE_EQ(t.resource_units, 8.0);
}

}  // namespace
}  // namespace zacc::rates
