/*
 * Gathers the values of each listing line and hands them with a compile-time layout to the
 * context, which skips the line if its unit discards lines or an earlier one failed. Values are
 * taken in the order they were added, so that order must follow the layout's fields.
 */
#include "reports/listings.h"

#include <algorithm>

#include "reports/listings_layouts.h"

namespace zacc::reports {

using namespace listings_layouts;

void write_processing_line(report_context &ctx, std::int32_t unit, std::int64_t position,
                           const std::int64_t *name, std::int64_t name_words) {
  item_list items;
  // Clamping before the cast turns a negative count into 0 instead of a huge size. With fewer than
  // eight words the line ends at the first name field without a value.
  items.add(position).add_text(
      name, static_cast<std::size_t>(std::clamp<std::int64_t>(name_words, 0, 8)));
  ctx.write(unit, processing_line, items);
}

void write_record_number_line(report_context &ctx, std::int32_t unit, std::int64_t record_number) {
  item_list items;
  items.add(record_number);
  ctx.write(unit, record_number_line, items);
}

void write_damaged_record_line(report_context &ctx, std::int32_t unit, std::int64_t record_number,
                               std::int64_t class_number) {
  item_list items;
  items.add(record_number).add(class_number);
  ctx.write(unit, damaged_record_line, items);
}

void write_runs_line(report_context &ctx, std::int32_t unit, std::int64_t runs,
                     std::int64_t abnormal) {
  item_list items;
  items.add(runs).add(abnormal);
  ctx.write(unit, runs_line, items);
}

void write_transaction_records_line(report_context &ctx, std::int32_t unit, std::int64_t records) {
  item_list items;
  items.add(records);
  ctx.write(unit, transaction_records_line, items);
}

}  // namespace zacc::reports
