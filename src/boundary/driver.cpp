#include "boundary/driver.h"

#include <algorithm>
#include <span>

#include "accounting/record_buffer.h"
#include "accounting/record_match.h"
#include "accounting/run_events.h"
#include "accounting/scan.h"
#include "boundary/batch_plan.h"
#include "reports/class_tables.h"
#include "reports/headers.h"
#include "reports/listings.h"
#include "reports/report_sink.h"
#include "reports/statistics_blocks.h"
#include "reports/summary_matrix.h"
#include "stats/characteristic_stats.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"

namespace zacc::boundary {

namespace {

// What one identifier's pass accumulates.
struct identifier_state {
  std::array<std::int64_t, 8> name{};
  stats::identifier_class_stats classes;
  stats::characteristic_set characteristics;
  stats::resource_set resources;
  accounting::match_counts counts;
};

// Everything one call accumulates: fixed-size, static, rebuilt from zero by
// every call so that nothing of a call shows in the next.
struct call_state {
  accounting::record_buffer buffer;
  stats::grand_class_stats grand_classes;
  stats::characteristic_set grand_characteristics;
  stats::resource_set grand_resources;
  identifier_state identifier;
};

call_state &state() {
  static call_state s;
  return s;
}

// The statistics of an identifier from its events, before the reports hear
// of them.
class statistics_sink final : public accounting::run_sink {
 public:
  statistics_sink(identifier_state &id, accounting::run_sink &reports)
      : id_(id), reports_(reports) {}

  void identifier_begins(const accounting::identifier_event &id) override {
    reports_.identifier_begins(id);
  }
  void matched_record(std::int64_t window_count) override { reports_.matched_record(window_count); }
  void full_run(const accounting::run_event &run) override {
    if (id_.classes.add(run.steps, run.class_number)) {
      id_.characteristics.add(run.characteristics);
      id_.resources.add(run.resource_usage, run.resource_units);
    }
    reports_.full_run(run);
  }
  void short_run(std::int64_t window_count) override { reports_.short_run(window_count); }
  void identifier_ends(const accounting::match_counts &counts) override {
    id_.counts = counts;
    reports_.identifier_ends(counts);
  }

 private:
  identifier_state &id_;
  accounting::run_sink &reports_;
};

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

// Records ahead of the one in hand whose bytes are fetched into the cache:
// an identifier's records lie scattered over the file, and each costs a
// trip to memory that the processor cannot foresee.
constexpr std::size_t prefetch_distance = 8;

// An identifier's pass in the batch engine: only its own records, by the
// bytes or positions the plan collected, through the same steps as the
// sequential scan.
void replay(accounting::identifier_scan &scan, std::span<const match_entry> entries,
            accounting::accounting_channel &channel, accounting::record_buffer &buffer) {
  accounting::record_view record;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + prefetch_distance < entries.size() &&
        entries[i + prefetch_distance].kind == entry_kind::full_bytes)
      accounting::prefetch_full_record(entries[i + prefetch_distance].bytes);
    const match_entry &e = entries[i];
    switch (e.kind) {
      case entry_kind::short_record:
        scan.count_matching(e.window_count, e.sp_cpu_seconds);
        scan.take_short();
        continue;
      case entry_kind::full_bytes:  // a longer record reads as its full-layout part
        record = {e.bytes, static_cast<std::int64_t>(accounting::full_record_size), true};
        break;
      case entry_kind::full_position:
        if (!channel.seek(e.position) || !channel.read(record)) continue;
        break;
    }
    buffer.read_full(record);
    scan.count_matching(e.window_count, buffer.real(accounting::f_sp_cpu_seconds));
    scan.take_full();
  }
}

std::int64_t selected_count(const report_call &call) {
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < call.id_count; ++i) n += call.id_selected[i] != 0;
  return n;
}

}  // namespace

void run_report(const report_call &call, const host_side &host) {
  call_state &s = state();
  s = call_state{};
  s.buffer.set_host_word_target(host.host_word_target);

  reports::header_values header = host.header;
  header.report_from = call.report_from;
  header.report_to = call.report_to;
  header.file_first = call.file_first;
  header.file_last = call.file_last;
  reports::report_context ctx(*host.output, host.units, header);
  const reports::report_units &units = ctx.units();

  accounting::scan_request request;
  request.id_kind = call.id_kind;
  request.name_words = call.name_words;
  request.lower_key =
      accounting::date_key(call.report_from[0], call.report_from[1], call.report_from[2]);
  request.upper_key = accounting::date_key(call.report_to[0], call.report_to[1], call.report_to[2]);

  // Several identifiers: one pass collects every identifier's records, unless
  // the file or the channel rules it out.
  batch_plan plan;
  bool batched = false;
  std::int64_t host_word_after_pass = 0;
  if (selected_count(call) >= 2) {
    batched = plan.collect(call, request.lower_key, request.upper_key, *host.accounting, s.buffer);
    if (host.host_word_target) host_word_after_pass = *host.host_word_target;
    if (!batched) s.buffer.clear();
  }

  reports::write_opening_header(ctx, units.summary);
  reports::write_opening_header(ctx, units.diagnostic);
  reports::write_opening_header(ctx, units.progress);
  reports::summary_matrix matrix(call.id_kind);
  matrix.write_heading(ctx);

  reports::report_sink report(ctx);
  std::int64_t processed_count = 0, grand_records = 0, grand_runs = 0, grand_abnormal = 0;
  for (std::int64_t i = 1; i <= call.id_count; ++i) {
    if (call.id_selected[i - 1] == 0) continue;
    ++processed_count;
    if (!batched) host.accounting->rewind();
    identifier_state &id = s.identifier;
    id = identifier_state{};
    copy_name(id.name, call.id_names, call.id_order[i - 1]);

    statistics_sink sink(id, report);
    accounting::identifier_scan scan(s.buffer, request, sink);
    scan.begin({i, id.name.data(), call.name_words});
    if (batched) {
      replay(scan, plan.entries_for(i), *host.accounting, s.buffer);
    } else {
      scan.scan(*host.accounting);
    }
    scan.end();

    id.classes.finish();
    id.characteristics.finish(id.classes.sp_runs[4]);
    reports::write_identifier_class_table(ctx, id.name.data(), id.classes);
    reports::write_characteristics_block(ctx, units.detail, id.characteristics);
    reports::write_resource_block(ctx, units.detail, {id.name.data()}, id.resources,
                                  id.resources.vfru_total());

    s.grand_classes.merge(id.classes);
    s.grand_characteristics.merge(id.characteristics);
    s.grand_resources.merge(id.resources);

    const reports::matrix_row_values row = row_values(id);
    matrix.write_row(ctx, row, processed_count);
    grand_records += row.sp_total() + id.counts.shorts;
    grand_runs += id.counts.runs;
    grand_abnormal += id.counts.abnormal;
  }

  if (batched) {
    // Leave the file and the host word as the last sequential pass would.
    host.accounting->seek(plan.end_position());
    if (host.host_word_target) *host.host_word_target = host_word_after_pass;
  }

  reports::write_transaction_records_line(ctx, units.diagnostic, grand_records);
  reports::write_transaction_records_line(ctx, units.progress, grand_records);
  reports::write_blank_line(ctx, units.progress);
  if (processed_count == 0) return;

  matrix.write_closing(ctx, call.id_count, grand_records, grand_runs, grand_abnormal);
  s.grand_classes.finish(call.id_count);
  s.grand_characteristics.finish(s.grand_classes.grand_sp_runs[4]);
  reports::write_summary_class_tables(ctx, s.grand_classes);
  reports::write_characteristics_block(ctx, units.summary, s.grand_characteristics);
  reports::write_resource_block(ctx, units.summary, {nullptr}, s.grand_resources,
                                s.grand_resources.summary_vfru_total());
}

}  // namespace zacc::boundary
