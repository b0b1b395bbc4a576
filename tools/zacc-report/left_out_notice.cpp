#include "left_out_notice.h"

#include <cstdio>

namespace zacc::report_tool {

std::string left_out_notice(const data::totals_data &totals) {
  const std::int64_t types = totals.resource_types_left_out;
  if (types == 0) return {};
  char units[64];
  std::snprintf(units, sizeof units, "%.2f", totals.resource_units_left_out);
  return "the summary report's TOTAL VFRU leaves out " + std::to_string(types) +
         (types == 1 ? " resource type" : " resource types") + " (" + units +
         " units) whose totals are negative or 1.0e7 and more; zacc-acct usage or --json give "
         "the full figure";
}

}  // namespace zacc::report_tool
