/*
 * Writes two statistics blocks to whichever unit the caller names, each as a heading followed by
 * rows that hold two entries side by side. The add_ helpers append one entry's items, so a row
 * calls its helper twice before the write. Item order must follow the row layouts, because the
 * values are matched to fields by position.
 */
#include "reports/statistics_blocks.h"

#include "reports/headers.h"
#include "reports/statistics_blocks_layouts.h"

namespace zacc::reports {

namespace {

using namespace statistics_blocks_layouts;

void add_characteristic(item_list &items, const stats::characteristic_set &set, int k) {
  const stats::characteristic_stats &s = set[static_cast<std::size_t>(k)];
  // The row layout prints these five words as 4A4,A2, so 18 characters of the name appear.
  items.add_text(stats::characteristic_name_words(k), 5)
      .add(s.average)
      .add(s.maximum)
      .add(s.minimum);
}

void add_resource(item_list &items, const stats::resource_set &set, int type) {
  const stats::resource_stats s = set[static_cast<std::size_t>(type)];
  items.add_text(stats::resource_type_name_words(type), 2).add(s.usage).add(s.units);
}

}  // namespace

void write_characteristics_block(report_context &ctx, std::int32_t unit,
                                 const stats::characteristic_set &set) {
  ctx.write(unit, characteristics_heading);
  // Pairs run 1 and 2, 3 and 4, up to 31 and 32; the blank slot 32 fills the last right-hand half.
  for (int k = 1; k < stats::printed_characteristics; k += 2) {
    item_list row;
    add_characteristic(row, set, k);
    add_characteristic(row, set, k + 1);
    ctx.write(unit, characteristics_row, row);
  }
}

void write_resource_block(report_context &ctx, std::int32_t unit, const resource_block_page &page,
                          const stats::resource_set &set, double total) {
  if (page.identifier_name) {
    write_identifier_header(ctx, unit, page.identifier_name);
  } else {
    write_page_eject(ctx, unit);
    write_summary_page_header(ctx, unit);
  }
  ctx.write(unit, resource_heading);
  // The print order needs an even length, since an odd one would make j + 1 read past its end.
  for (std::size_t j = 0; j < stats::resource_print_order.size(); j += 2) {
    item_list row;
    add_resource(row, set, stats::resource_print_order[j]);
    add_resource(row, set, stats::resource_print_order[j + 1]);
    ctx.write(unit, resource_row, row);
  }
  item_list items;
  items.add(total);
  ctx.write(unit, resource_total, items);
}

}  // namespace zacc::reports
