#include "engine/driver.h"

#include <array>
#include <cstddef>
#include <new>

#include "accounting/record_match.h"
#include "accounting/scan.h"
#include "engine/batch_plan.h"
#include "engine/call_state.h"
#include "engine/replay.h"
#include "engine/statistics_sink.h"
#include "reports/class_tables.h"
#include "reports/headers.h"
#include "reports/listings.h"
#include "reports/report_sink.h"
#include "reports/statistics_blocks.h"
#include "reports/summary_matrix.h"

namespace zacc::engine {

namespace {

// Row `row` (1-based) of the names table; a row number below 1 stands for a
// blank name rather than for storage before the table.
void copy_name(std::array<std::int64_t, 8> &name, const std::int64_t *id_names, std::int64_t row) {
  if (row < 1 || id_names == nullptr) {
    name.fill(static_cast<std::int64_t>(accounting::blank_word));
    return;
  }
  const std::int64_t *from = id_names + (row - 1) * 8;
  for (std::size_t w = 0; w < 8; ++w) name[w] = from[w];
}

reports::matrix_row_values row_values(const identifier_state &id) {
  reports::matrix_row_values row{};
  row.name = id.name.data();
  for (std::size_t c = 1; c <= 8; ++c) row.it_runs[c - 1] = id.classes.it_runs[c];
  for (std::size_t c = 1; c <= 5; ++c) row.sp_runs[c - 1] = id.classes.sp_runs[c];
  row.vfru_total = id.resources.vfru_total();
  row.sp_cpu_total = id.counts.matched_sp_cpu_total;
  row.log_vfru_total = id.counts.log_vfru_total;
  row.run_count = id.counts.runs;
  row.abnormal_count = id.counts.abnormal;
  return row;
}

std::int64_t selected_count(const report_call &call) {
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < call.id_count; ++i) n += call.id_selected[i] != 0;
  return n;
}

reports::header_values header_of(const report_call &call, const host_side &host) {
  reports::header_values header = host.header;
  header.report_from = call.report_from;
  header.report_to = call.report_to;
  header.file_first = call.file_first;
  header.file_last = call.file_last;
  return header;
}

accounting::scan_request request_of(const report_call &call) {
  accounting::scan_request request;
  request.id_kind = call.id_kind;
  request.name_words = call.name_words;
  request.lower_key =
      accounting::date_key(call.report_from[0], call.report_from[1], call.report_from[2]);
  request.upper_key = accounting::date_key(call.report_to[0], call.report_to[1], call.report_to[2]);
  return request;
}

// The identifier at list position `position`: its pass, its sections of the
// per-identifier report, its matrix row, and its part of the call's figures.
void report_identifier(std::int64_t position, const report_call &call, const host_side &host,
                       const accounting::scan_request &request, const batch_plan *plan,
                       call_state &s, reports::report_context &ctx, reports::report_sink &report,
                       reports::summary_matrix &matrix) {
  ++s.processed_count;
  if (plan == nullptr) host.accounting->rewind();
  identifier_state &id = s.identifier;
  id = identifier_state{};
  copy_name(id.name, call.id_names, call.id_order[position - 1]);

  statistics_sink sink(id, report);
  accounting::identifier_scan scan(s.buffer, request, sink);
  scan.begin({position, id.name.data(), call.name_words});
  if (plan) {
    replay(scan, plan->entries_for(position), *host.accounting, s.buffer);
  } else {
    scan.scan(*host.accounting);
  }
  scan.end();

  id.classes.finish();
  id.characteristics.finish(id.classes.sp_runs[4]);
  const std::int32_t detail = ctx.units().detail;
  reports::write_identifier_class_table(ctx, id.name.data(), id.classes);
  reports::write_characteristics_block(ctx, detail, id.characteristics);
  reports::write_resource_block(ctx, detail, {id.name.data()}, id.resources,
                                id.resources.vfru_total());

  s.grand_classes.merge(id.classes);
  s.grand_characteristics.merge(id.characteristics);
  s.grand_resources.merge(id.resources);

  const reports::matrix_row_values row = row_values(id);
  matrix.write_row(ctx, row, s.processed_count);
  s.grand_records += row.sp_total() + id.counts.shorts;
  s.grand_runs += id.counts.runs;
  s.grand_abnormal += id.counts.abnormal;
}

// The closing lines of the listings and, when an identifier was processed,
// the rest of the summary report.
void write_closing(const report_call &call, call_state &s, reports::report_context &ctx,
                   reports::summary_matrix &matrix) {
  const reports::report_units &units = ctx.units();
  reports::write_transaction_records_line(ctx, units.diagnostic, s.grand_records);
  reports::write_transaction_records_line(ctx, units.progress, s.grand_records);
  reports::write_blank_line(ctx, units.progress);
  if (s.processed_count == 0) return;

  matrix.write_closing(ctx, call.id_count, s.grand_records, s.grand_runs, s.grand_abnormal);
  s.grand_classes.finish(call.id_count);
  s.grand_characteristics.finish(s.grand_classes.grand_sp_runs[4]);
  reports::write_summary_class_tables(ctx, s.grand_classes);
  reports::write_characteristics_block(ctx, units.summary, s.grand_characteristics);
  reports::write_resource_block(ctx, units.summary, {nullptr}, s.grand_resources,
                                s.grand_resources.summary_vfru_total());
}

// One pass that collects every identifier's records. False, with the plan
// emptied, when the call is to run as sequential passes: the file or the
// channel rules the plan out, or there is no memory for it. The passes then
// start from a cleared buffer, as the call does.
bool collect_plan(batch_plan &plan, const report_call &call,
                  const accounting::scan_request &request, const host_side &host,
                  accounting::record_buffer &buffer) {
  try {
    if (plan.collect(call, request.lower_key, request.upper_key, *host.accounting, buffer))
      return true;
  } catch (const std::bad_alloc &) {
  }
  plan = batch_plan{};
  buffer.clear();
  return false;
}

}  // namespace

void run_report(const report_call &call, const host_side &host) {
  call_state s;
  s.buffer.set_host_word_target(host.host_word_target);
  reports::report_context ctx(*host.output, host.units, header_of(call, host));
  const accounting::scan_request request = request_of(call);

  // Several identifiers: one pass collects every identifier's records, unless
  // the file, the channel or the memory at hand rules it out.
  batch_plan plan;
  bool batched = false;
  std::int64_t host_word_after_pass = 0;
  if (selected_count(call) >= 2) {
    batched = collect_plan(plan, call, request, host, s.buffer);
    if (host.host_word_target) host_word_after_pass = *host.host_word_target;
  }

  const reports::report_units &units = ctx.units();
  reports::write_opening_header(ctx, units.summary);
  reports::write_opening_header(ctx, units.diagnostic);
  reports::write_opening_header(ctx, units.progress);
  reports::summary_matrix matrix(call.id_kind);
  matrix.write_heading(ctx);

  // A line that did not go out leaves the reports incomplete, and the host
  // discards them: no further identifier is worth its pass.
  reports::report_sink report(ctx);
  for (std::int64_t i = 1; i <= call.id_count && !ctx.failed(); ++i) {
    if (call.id_selected[i - 1] == 0) continue;
    report_identifier(i, call, host, request, batched ? &plan : nullptr, s, ctx, report, matrix);
  }

  if (batched) {
    // Leave the file and the host word as the last sequential pass would.
    host.accounting->seek(plan.end_position());
    if (host.host_word_target) *host.host_word_target = host_word_after_pass;
  }
  if (!ctx.failed()) write_closing(call, s, ctx, matrix);
}

}  // namespace zacc::engine
