#include "reports/listings.h"

#include <algorithm>

namespace zacc::reports {

namespace {

constexpr auto processing_line = layout_of<R"~(5X,"PROCESSING ID NO ",I3," NAME = ",8A4)~">();
constexpr auto record_number_line = layout_of<R"~(5X,"RECORD NUMBER ",I5)~">();
constexpr auto damaged_record_line =
    layout_of<R"~(5X,"POSSIBLE GARBAGE RECORD, RECORD NUMBER IS ",I5,", IRN IS ",I5)~">();
constexpr auto runs_line =
    layout_of<R"~(5X,"WITH ",I6," TOTAL RUNS,",I6," OF WHICH TERMINATED ABNORMALLY")~">();
constexpr auto transaction_records_line =
    layout_of<R"~(10X,"TOTAL OF ",I4," TRANSACTION RECORDS")~">();

}  // namespace

void write_processing_line(report_context &ctx, std::int32_t unit, std::int64_t position,
                           const std::int64_t *name, std::int64_t name_words) {
  item_list items;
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
