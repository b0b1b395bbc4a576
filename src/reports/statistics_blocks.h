// The problem characteristics block and the resource units block, written
// alike to the per-identifier and the summary report.
#ifndef ZACC_REPORTS_STATISTICS_BLOCKS_H
#define ZACC_REPORTS_STATISTICS_BLOCKS_H

#include <cstdint>

#include "reports/report_context.h"
#include "stats/characteristic_stats.h"
#include "stats/resource_stats.h"

namespace zacc::reports {

// Prints slots 1 to 32 of a finished set.
void write_characteristics_block(report_context &ctx, std::int32_t unit,
                                 const stats::characteristic_set &set);

// Which page opens the resource units block.
struct resource_block_page {
  const std::int64_t *identifier_name;  // null: the summary page header
};

void write_resource_block(report_context &ctx, std::int32_t unit, const resource_block_page &page,
                          const stats::resource_set &set, double total);

}  // namespace zacc::reports

#endif
