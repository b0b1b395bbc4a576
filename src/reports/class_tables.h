// The class analysis tables: the input translator and simulation program
// tables of the summary report, and the per-identifier class table.
#ifndef ZACC_REPORTS_CLASS_TABLES_H
#define ZACC_REPORTS_CLASS_TABLES_H

#include <cstdint>

#include "reports/report_context.h"
#include "stats/class_stats.h"

namespace zacc::reports {

// On the detail unit: the identifier header (a new page), the table and its totals.
void write_identifier_class_table(report_context &ctx, const std::int64_t *name,
                                  const stats::identifier_class_stats &classes);
// On the summary unit: a new page with the summary page header, then both tables.
void write_summary_class_tables(report_context &ctx, const stats::grand_class_stats &grand);

}  // namespace zacc::reports

#endif
