#include "engine/identifier_pass.h"

#include "reports/class_tables.h"
#include "reports/statistics_blocks.h"

namespace zacc::engine {

void finish_identifier(reports::report_context &ctx, identifier_state &id) {
  id.classes.finish();
  id.characteristics.finish(id.classes.sp().runs[stats::drs_class]);
  const std::int32_t detail = ctx.units().detail;
  reports::write_identifier_class_table(ctx, id.name.data(), id.classes);
  reports::write_characteristics_block(ctx, detail, id.characteristics);
  reports::write_resource_block(ctx, detail, {id.name.data()}, id.resources,
                                id.resources.vfru_total());
}

identifier_pass::identifier_pass(accounting::record_buffer &buffer,
                                 const accounting::scan_request &request,
                                 reports::report_context &ctx, accounting::run_sink *figures)
    : ctx_(ctx),
      report_(ctx),
      report_and_figures_(report_, figures),
      // Without figures the statistics tell the reports themselves: one
      // call less for each event.
      stats_(id_, figures ? static_cast<accounting::run_sink &>(report_and_figures_)
                          : static_cast<accounting::run_sink &>(report_)),
      scan_(buffer, request, stats_) {}

void identifier_pass::begin(std::int64_t position, const std::array<std::int64_t, 8> &name,
                            std::int64_t name_words) {
  id_ = identifier_state{};
  id_.name = name;
  scan_.begin({position, id_.name.data(), name_words});
}

void identifier_pass::end() {
  scan_.end();
  finish_identifier(ctx_, id_);
}

}  // namespace zacc::engine
