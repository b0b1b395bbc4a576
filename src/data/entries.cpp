// libzacc_data's entries: a report call through the engine with the data
// sink beside the text reports, and the names of the tables' rows.
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "boundary/kvdms_units.h"
#include "data/data_sink.h"
#include "engine/driver.h"
#include "stats/tables.h"
#include "zacc/data.h"
#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"

namespace zacc::data {

namespace {

reports::date_triple triple(const date &d) { return {d.month, d.day, d.year}; }

template <std::size_t N>
std::string text_of(const std::array<std::int64_t, N> &words) {
  // The words are read as raw bytes in memory order, N * text_word_size of them.
  return format::trimmed_text(
      {reinterpret_cast<const unsigned char *>(words.data()), N * format::text_word_size});
}

// The host's units, and what the call printed as asterisks on each, and
// whether every line went out.
class counted_output final : public reports::report_output {
 public:
  explicit counted_output(report_data &out) : out_(out) {}
  bool write_line(std::int32_t unit, std::string_view line) override {
    const bool ok = units_.write_line(unit, line);
    if (!ok) out_.text_complete = false;
    return ok;
  }
  // Spooled lines go out in one piece, as they do without the data.
  bool write_lines(std::int32_t unit, std::string_view text) override {
    const bool ok = units_.write_lines(unit, text);
    if (!ok) out_.text_complete = false;
    return ok;
  }
  char carriage_control() const override { return units_.carriage_control(); }
  bool keeps_lines(std::int32_t unit) const override { return units_.keeps_lines(unit); }
  bool offers_places(std::int32_t unit) const override { return units_.offers_places(unit); }
  bool take_place(std::int32_t unit, std::intptr_t &file, std::int64_t &offset) override {
    const bool ok = units_.take_place(unit, file, offset);
    if (!ok) out_.text_complete = false;
    return ok;
  }
  bool placed(std::int32_t unit, std::int64_t length, int error) override {
    const bool ok = units_.placed(unit, length, error);
    if (!ok) out_.text_complete = false;
    return ok;
  }
  void note_overflow(std::int32_t unit, std::int64_t fields) override {
    units_.note_overflow(unit, fields);
    for (unit_overflow &u : out_.overflow) {
      if (u.unit == unit) {
        u.fields += fields;
        return;
      }
    }
    out_.overflow.push_back({unit, fields});
  }

 private:
  report_data &out_;
  boundary::kvdms_output units_;
};

call_end end_of(engine::call_end end) {
  switch (end) {
    case engine::call_end::complete: return call_end::complete;
    case engine::call_end::write_failed: return call_end::write_failed;
    case engine::call_end::out_of_memory: return call_end::out_of_memory;
    case engine::call_end::temporary_file_failed: return call_end::temporary_file_failed;
    case engine::call_end::internal_error: break;
  }
  return call_end::internal_error;
}

// Without memory for the texts the outcome still says out of memory.
void set_outcome(call_outcome &to, const engine::call_outcome &from) {
  to.end = end_of(from.end);
  try {
    to.directory = from.directory.view();
    to.cause = from.cause.view();
  } catch (const std::bad_alloc &) {
    to.end = call_end::out_of_memory;
    to.directory.clear();
    to.cause.clear();
  }
}

}  // namespace

std::string_view class_name(int class_number) {
  if (class_number < 1 || class_number > class_count) class_number = format::no_class;
  return format::run_class_names[static_cast<std::size_t>(class_number)];
}

std::string_view characteristic_name(int slot) {
  // Slots count from 1, so entry 0 of the texts is not handed out.
  if (slot < 1 || slot > characteristic_count) return {};
  return stats::characteristic_texts[static_cast<std::size_t>(slot)];
}

std::string_view resource_type_name(int type) {
  if (type < 1 || type > resource_type_count) return {};
  return stats::resource_type_texts[static_cast<std::size_t>(type)];
}

const std::array<int, resource_type_count> &resource_print_order() {
  return stats::resource_print_order;
}

namespace {

// The call, and its figures in `out`; what on_run threw stays in
// `host_failure`.
engine::call_outcome run_call(const report_request &request, report_data &out,
                              std::exception_ptr &host_failure) {
  out.id_kind = request.id_kind;
  out.name_words = request.name_words;
  out.report_from = request.report_from;
  out.report_to = request.report_to;
  out.file_first = request.file_first;
  out.file_last = request.file_last;
  out.site = text_of(request.site_words);
  out.version = text_of(request.version_words);
  out.platform = text_of(request.platform_words);

  const auto count = static_cast<std::int64_t>(request.identifiers.size());
  std::vector<std::int64_t> names(request.identifiers.size() * 8);
  if (!names.empty())
    std::memcpy(names.data(), request.identifiers.data(), names.size() * sizeof(std::int64_t));
  const std::vector<std::int64_t> selected(request.identifiers.size(), 1);
  out.identifiers.reserve(request.identifiers.size());

  engine::report_call call;
  call.id_kind = request.id_kind;
  call.id_names = names.data();
  call.id_order = nullptr;  // the rows in their order, as many as there are
  call.name_words = request.name_words;
  call.id_count = count;
  call.file_first = triple(request.file_first);
  call.file_last = triple(request.file_last);
  call.report_from = triple(request.report_from);
  call.report_to = triple(request.report_to);
  call.id_selected = selected.data();

  boundary::kvdms_accounting accounting(request.accounting_unit);
  boundary::kvdms_progress progress;
  counted_output output(out);
  data_sink sink(out, request.on_run);
  engine::host_side host;
  host.units.accounting = request.accounting_unit;
  if (request.text) {
    host.units.diagnostic = request.text->diagnostic;
    host.units.summary = request.text->summary;
    host.units.detail = request.text->detail;
    host.units.progress = request.text->progress;
    host.units.page_length = request.text->page_length;
  }
  host.header.site_id_words = request.site_words;
  host.header.version_words = request.version_words;
  host.header.platform_words = request.platform_words;
  host.host_word_target = &DMS_TINFO[KVDMS_TINFO_HOST_WORD];
  host.output = request.text ? &output : nullptr;
  host.data = &sink;
  host.accounting = &accounting;
  host.progress = &progress;
  host.workers = request.workers;
  boundary::kvdms_slower slower(request.accounting_unit);
  host.slower = &slower;
  const engine::call_outcome outcome = engine::run_report(call, host);
  host_failure = sink.host_failure();
  return outcome;
}

}  // namespace

report_data run_report(const report_request &request) {
  report_data out;
  std::exception_ptr host_failure;
  engine::call_outcome outcome;
  try {
    outcome = run_call(request, out, host_failure);
  } catch (...) {
    outcome = engine::outcome_of_current_exception();
  }
  if (host_failure) std::rethrow_exception(host_failure);
  set_outcome(out.outcome, outcome);
  return out;
}

}  // namespace zacc::data
