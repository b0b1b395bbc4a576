// libzacc_data's entries: a report call through the engine with the data
// sink beside the text reports, and the names of the tables' rows.
#include <cstring>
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

}  // namespace

std::string_view class_name(int class_number) {
  if (class_number < 1 || class_number > class_count) class_number = format::no_class;
  return format::run_class_names[static_cast<std::size_t>(class_number)];
}

std::string_view characteristic_name(int slot) {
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

report_data run_report(const report_request &request) {
  report_data out;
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
  engine::run_report(call, host);
  return out;
}

}  // namespace zacc::data
