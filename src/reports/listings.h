// Lines of the progress and diagnostic listings. The caller picks the unit;
// the order across the two listings is the report sink's and the driver's.
#ifndef ZACC_REPORTS_LISTINGS_H
#define ZACC_REPORTS_LISTINGS_H

#include <cstdint>

#include "reports/report_context.h"

namespace zacc::reports {

// `name` is 8 text words; the first `name_words` of them are printed (none
// when it is 0 or less, at most 8).
void write_processing_line(report_context &ctx, std::int32_t unit, std::int64_t position,
                           const std::int64_t *name, std::int64_t name_words);
void write_record_number_line(report_context &ctx, std::int32_t unit, std::int64_t record_number);
void write_damaged_record_line(report_context &ctx, std::int32_t unit, std::int64_t record_number,
                               std::int64_t class_number);
void write_runs_line(report_context &ctx, std::int32_t unit, std::int64_t runs,
                     std::int64_t abnormal);
void write_transaction_records_line(report_context &ctx, std::int32_t unit, std::int64_t records);

}  // namespace zacc::reports

#endif
