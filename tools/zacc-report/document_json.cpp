#include "document_json.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace zacc::report_tool {

namespace {

// Texts of records may hold any bytes; JSON text is UTF-8.
constexpr auto replace_invalid = ordered_json::error_handler_t::replace;

// A figure that is no finite number (only records whose fields hold such
// values give one) has no JSON number: null.
ordered_json real(double v) { return std::isfinite(v) ? ordered_json(v) : ordered_json(nullptr); }

std::string class_key(int c) { return std::string(data::class_name(c)); }

template <std::size_t N>
ordered_json by_class(const std::array<std::int64_t, N> &counts) {
  ordered_json j = ordered_json::object();
  for (std::size_t c = 1; c <= N; ++c) j[class_key(static_cast<int>(c))] = counts[c - 1];
  return j;
}

ordered_json step_json(const data::step_figures &s) {
  return {{"runs", s.runs},
          {"cpu_seconds_total", real(s.cpu_seconds_total)},
          {"cpu_seconds_min", real(s.cpu_seconds_min)},
          {"cpu_seconds_max", real(s.cpu_seconds_max)},
          {"cpu_seconds_avg", real(s.cpu_seconds_avg)},
          {"cpu_rejected", s.cpu_rejected}};
}

ordered_json grand_step_json(const data::grand_step_figures &s) {
  ordered_json j = step_json(s.figures);
  j["most_runs"] = s.most_runs;
  j["fewest_runs"] = s.fewest_runs;
  j["average_runs"] = s.average_runs;
  return j;
}

ordered_json matrix_json(const data::matrix_figures &m) {
  return {{"it_runs", by_class(m.it_runs)},
          {"sp_runs", by_class(m.sp_runs)},
          {"sp_runs_total", m.sp_runs_total},
          {"resource_units_total", real(m.resource_units_total)},
          {"sp_cpu_seconds_total", real(m.sp_cpu_seconds_total)},
          {"run_count", m.run_count},
          {"abnormal_count", m.abnormal_count}};
}

ordered_json class_totals_json(const data::class_totals &t) {
  return {{"it_runs", t.it_runs},     {"it_cpu_seconds", real(t.it_cpu_seconds)},
          {"sp_runs", t.sp_runs},     {"sp_cpu_seconds", real(t.sp_cpu_seconds)},
          {"link_runs", t.link_runs}, {"oldmod_runs", t.oldmod_runs}};
}

ordered_json characteristics_json(
    const std::array<data::characteristic_figures, data::characteristic_count> &all) {
  ordered_json j = ordered_json::array();
  for (int k = 1; k <= data::characteristic_count; ++k) {
    const data::characteristic_figures &c = all[static_cast<std::size_t>(k - 1)];
    j.push_back({{"slot", k},
                 {"name", data::characteristic_name(k)},
                 {"sum", c.sum},
                 {"accepted", c.accepted},
                 {"minimum", c.minimum},
                 {"maximum", c.maximum},
                 {"average", c.average}});
  }
  return j;
}

// In the order the resource blocks print them.
ordered_json resources_json(
    const std::array<data::resource_figures, data::resource_type_count> &all) {
  ordered_json j = ordered_json::array();
  for (int t : data::resource_print_order()) {
    const data::resource_figures &r = all[static_cast<std::size_t>(t - 1)];
    j.push_back({{"type", t},
                 {"name", data::resource_type_name(t)},
                 {"usage", r.usage},
                 {"units", real(r.units)}});
  }
  return j;
}

ordered_json month_key(const data::month_figures &m) {
  if (m.year == 0 && m.month == 0) return nullptr;
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02lld", static_cast<long long>(m.year),
                static_cast<long long>(m.month));
  return text;
}

ordered_json months_json(const std::vector<data::month_figures> &months) {
  ordered_json j = ordered_json::array();
  for (const data::month_figures &m : months)
    j.push_back({{"month", month_key(m)},
                 {"runs", m.runs},
                 {"abnormal_count", m.abnormal_count},
                 {"runs_by_class", by_class(m.runs_by_class)},
                 {"unclassified_runs", m.unclassified_runs},
                 {"sp_cpu_seconds", real(m.sp_cpu_seconds)},
                 {"vfru_run_log", real(m.vfru_run_log)},
                 {"vfru_resource_units", real(m.vfru_resource_units)}});
  return j;
}

const char *end_name(input_end::kind k) {
  switch (k) {
    case input_end::kind::damaged: return "damaged";
    case input_end::kind::incomplete_last_record: return "incomplete_last_record";
    case input_end::kind::end_of_file: break;
  }
  return "end_of_file";
}

ordered_json input_json(const input_end &in) {
  const bool damaged = in.end == input_end::kind::damaged;
  const bool incomplete = in.end == input_end::kind::incomplete_last_record;
  return {
      {"end", end_name(in.end)},
      {"damage_offset", damaged ? ordered_json(in.offset) : ordered_json(nullptr)},
      {"damage_cause", damaged ? ordered_json(in.cause) : ordered_json(nullptr)},
      {"incomplete_record_offset", incomplete ? ordered_json(in.offset) : ordered_json(nullptr)}};
}

}  // namespace

ordered_json date_json(const data::date &d) {
  if (d.month == 0 && d.day == 0 && d.year == 0) return nullptr;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(d.year),
                static_cast<long long>(d.month), static_cast<long long>(d.day));
  return text;
}

ordered_json document_head(const report_document &doc) {
  const data::report_data &d = doc.data;
  ordered_json ids = ordered_json::array();
  for (const data::identifier_data &id : d.identifiers) ids.push_back(id.name);
  return {
      {"schema_version", document_schema_version},
      {"generator", {{"name", "zacc-report"}, {"version", ZACC_VERSION_TEXT}}},
      {"header", {{"site", d.site}, {"version", d.version}, {"platform", d.platform}}},
      {"parameters",
       {{"id_kind", d.id_kind},
        {"id_kind_name", doc.id_kind_name},
        {"name_words", d.name_words},
        {"identifiers", std::move(ids)},
        {"report_period", {{"from", date_json(d.report_from)}, {"to", date_json(d.report_to)}}},
        {"file_period", {{"first", date_json(d.file_first)}, {"last", date_json(d.file_last)}}}}},
      {"input", input_json(doc.input)}};
}

ordered_json identifier_json(const data::identifier_data &id) {
  ordered_json classes = ordered_json::array();
  for (int c = 1; c <= data::class_count; ++c) {
    const data::class_figures &f = id.classes[static_cast<std::size_t>(c - 1)];
    ordered_json row = {{"class", class_key(c)}, {"it", step_json(f.it)}};
    if (c <= data::sp_class_count) {
      ordered_json sp = step_json(f.sp);
      sp["link_runs"] = f.link_runs;
      sp["oldmod_runs"] = f.oldmod_runs;
      row["sp"] = std::move(sp);
    }
    classes.push_back(std::move(row));
  }
  const data::run_log_figures &log = id.run_log;
  return {{"position", id.position},
          {"name", id.name},
          {"matrix", matrix_json(id.matrix)},
          {"run_log",
           {{"matched_count", log.matched_count},
            {"run_count", log.run_count},
            {"short_count", log.short_count},
            {"abnormal_count", log.abnormal_count},
            {"vfru_total", real(log.vfru_total)}}},
          {"classes", std::move(classes)},
          {"class_totals", class_totals_json(id.class_total)},
          {"characteristics", characteristics_json(id.characteristics)},
          {"resources", resources_json(id.resources)},
          {"months", months_json(id.months)},
          {"first_run_date", date_json(id.first_run_date)},
          {"last_run_date", date_json(id.last_run_date)}};
}

ordered_json totals_json(const data::totals_data &t) {
  ordered_json matrix = matrix_json(t.matrix);
  matrix["vfru_total"] = real(t.matrix_vfru_total);
  ordered_json classes = ordered_json::array();
  for (int c = 1; c <= data::class_count; ++c) {
    const data::grand_class_figures &f = t.classes[static_cast<std::size_t>(c - 1)];
    ordered_json row = {{"class", class_key(c)}, {"it", grand_step_json(f.it)}};
    if (c <= data::sp_class_count) {
      ordered_json sp = grand_step_json(f.sp);
      sp["link_runs"] = f.link_runs;
      sp["oldmod_runs"] = f.oldmod_runs;
      row["sp"] = std::move(sp);
    }
    row["active_identifiers"] = f.active_identifiers;
    classes.push_back(std::move(row));
  }
  return {{"identifier_count", t.identifier_count},
          {"processed_count", t.processed_count},
          {"transaction_records", t.transaction_records},
          {"matrix", std::move(matrix)},
          {"classes", std::move(classes)},
          {"class_totals", class_totals_json(t.class_total)},
          {"characteristics", characteristics_json(t.characteristics)},
          {"resources", resources_json(t.resources)},
          {"resource_units_in_range_total", real(t.resource_units_in_range_total)},
          {"months", months_json(t.months)},
          {"first_run_date", date_json(t.first_run_date)},
          {"last_run_date", date_json(t.last_run_date)}};
}

ordered_json document_json(const report_document &doc) {
  ordered_json j = document_head(doc);
  ordered_json ids = ordered_json::array();
  for (const data::identifier_data &id : doc.data.identifiers) ids.push_back(identifier_json(id));
  j["identifiers"] = std::move(ids);
  j["totals"] = totals_json(doc.data.totals);
  return j;
}

bool write_document_json(std::ostream &out, const report_document &doc) {
  // The head's members, then the identifiers and the totals, each on its
  // own line: the closing brace of the head is left off and the object
  // goes on from there.
  std::string head = document_head(doc).dump(-1, ' ', false, replace_invalid);
  head.pop_back();
  out << head << ",\n\"identifiers\":[";
  const char *separator = "\n";
  for (const data::identifier_data &id : doc.data.identifiers) {
    out << separator << identifier_json(id).dump(-1, ' ', false, replace_invalid);
    separator = ",\n";
    if (!out) return false;
  }
  out << "\n],\n\"totals\":" << totals_json(doc.data.totals).dump(-1, ' ', false, replace_invalid)
      << "}\n";
  return static_cast<bool>(out);
}

}  // namespace zacc::report_tool
