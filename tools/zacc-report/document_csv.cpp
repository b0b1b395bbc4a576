#include "document_csv.h"

#include <cstdio>

#include "csv_text.h"
#include "document_json.h"

namespace zacc::report_tool {

namespace {

// The leading columns of every table but runs.csv.
void scope_columns(csv_row &row) { row.text("scope").text("position").text("name"); }

void identifier_scope(csv_row &row, const data::identifier_data &id) {
  row.text("identifier").integer(id.position).text(id.name);
}

void total_scope(csv_row &row) { row.text("total").empty().empty(); }

std::string date_text(const data::date &d) {
  const ordered_json j = date_json(d);
  return j.is_null() ? std::string() : j.get<std::string>();
}

std::string month_text(const data::month_figures &m) {
  if (m.year == 0 && m.month == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02lld", static_cast<long long>(m.year),
                static_cast<long long>(m.month));
  return text;
}

template <std::size_t N>
void class_headers(csv_row &row, std::string_view prefix) {
  for (int c = 1; c <= static_cast<int>(N); ++c)
    row.text(std::string(prefix) + std::string(data::class_name(c)));
}

template <std::size_t N>
void counts(csv_row &row, const std::array<std::int64_t, N> &values) {
  for (std::int64_t v : values) row.integer(v);
}

void matrix_columns(csv_row &row, const data::matrix_figures &m) {
  counts(row, m.it_runs);
  counts(row, m.sp_runs);
  row.integer(m.sp_runs_total)
      .real(m.resource_units_total)
      .real(m.sp_cpu_seconds_total)
      .integer(m.run_count)
      .integer(m.abnormal_count);
}

void class_total_columns(csv_row &row, const data::class_totals &t) {
  row.integer(t.it_runs)
      .real(t.it_cpu_seconds)
      .integer(t.sp_runs)
      .real(t.sp_cpu_seconds)
      .integer(t.link_runs)
      .integer(t.oldmod_runs);
}

void write_identifiers(std::ostream &out, const report_document &doc) {
  csv_row row(doc.csv_style);
  scope_columns(row);
  class_headers<data::class_count>(row, "it_runs_");
  class_headers<data::sp_class_count>(row, "sp_runs_");
  row.text("sp_runs_total")
      .text("resource_units_total")
      .text("sp_cpu_seconds_total")
      .text("run_count")
      .text("abnormal_count")
      .text("matched_count")
      .text("short_count")
      .text("run_log_vfru_total")
      .text("class_it_runs_total")
      .text("class_it_cpu_seconds_total")
      .text("class_sp_runs_total")
      .text("class_sp_cpu_seconds_total")
      .text("class_link_runs_total")
      .text("class_oldmod_runs_total")
      .text("first_run_date")
      .text("last_run_date")
      .text("transaction_records")
      .text("identifier_count")
      .text("resource_units_in_range_total");
  out << row.end();
  for (const data::identifier_data &id : doc.data.identifiers) {
    identifier_scope(row, id);
    matrix_columns(row, id.matrix);
    row.integer(id.run_log.matched_count)
        .integer(id.run_log.short_count)
        .real(id.run_log.vfru_total);
    class_total_columns(row, id.class_total);
    row.text(date_text(id.first_run_date)).text(date_text(id.last_run_date));
    row.empty().empty().empty();
    out << row.end();
  }
  const data::totals_data &t = doc.data.totals;
  total_scope(row);
  matrix_columns(row, t.matrix);
  // The run-log figures of the totals: the matrix totals line's VFRU.
  row.empty().empty().real(t.matrix_vfru_total);
  class_total_columns(row, t.class_total);
  row.text(date_text(t.first_run_date)).text(date_text(t.last_run_date));
  row.integer(t.transaction_records)
      .integer(t.identifier_count)
      .real(t.resource_units_in_range_total);
  out << row.end();
}

void step_headers(csv_row &row, std::string_view step) {
  for (const char *name : {"runs", "cpu_seconds_total", "cpu_seconds_min", "cpu_seconds_max",
                           "cpu_seconds_avg", "cpu_rejected"})
    row.text(std::string(step) + "_" + name);
}

void step_columns(csv_row &row, const data::step_figures &s) {
  row.integer(s.runs)
      .real(s.cpu_seconds_total)
      .real(s.cpu_seconds_min)
      .real(s.cpu_seconds_max)
      .real(s.cpu_seconds_avg)
      .integer(s.cpu_rejected);
}

void no_step(csv_row &row) {
  for (int k = 0; k < 6; ++k) row.empty();
}

// The SP columns are empty for the classes without SP figures (6..8), the
// grand-only columns for the identifiers.
void write_classes(std::ostream &out, const report_document &doc) {
  csv_row row(doc.csv_style);
  scope_columns(row);
  row.text("class");
  step_headers(row, "it");
  step_headers(row, "sp");
  row.text("link_runs")
      .text("oldmod_runs")
      .text("it_most_runs")
      .text("it_fewest_runs")
      .text("it_average_runs")
      .text("sp_most_runs")
      .text("sp_fewest_runs")
      .text("sp_average_runs")
      .text("active_identifiers");
  out << row.end();
  for (const data::identifier_data &id : doc.data.identifiers) {
    for (int c = 1; c <= data::class_count; ++c) {
      const data::class_figures &f = id.classes[static_cast<std::size_t>(c - 1)];
      identifier_scope(row, id);
      row.text(data::class_name(c));
      step_columns(row, f.it);
      if (c <= data::sp_class_count) {
        step_columns(row, f.sp);
        row.integer(f.link_runs).integer(f.oldmod_runs);
      } else {
        no_step(row);
        row.empty().empty();
      }
      for (int k = 0; k < 7; ++k) row.empty();
      out << row.end();
    }
  }
  for (int c = 1; c <= data::class_count; ++c) {
    const data::grand_class_figures &f = doc.data.totals.classes[static_cast<std::size_t>(c - 1)];
    total_scope(row);
    row.text(data::class_name(c));
    step_columns(row, f.it.figures);
    const bool sp = c <= data::sp_class_count;
    if (sp) {
      step_columns(row, f.sp.figures);
      row.integer(f.link_runs).integer(f.oldmod_runs);
    } else {
      no_step(row);
      row.empty().empty();
    }
    row.integer(f.it.most_runs).integer(f.it.fewest_runs).integer(f.it.average_runs);
    if (sp) {
      row.integer(f.sp.most_runs).integer(f.sp.fewest_runs).integer(f.sp.average_runs);
    } else {
      row.empty().empty().empty();
    }
    row.integer(f.active_identifiers);
    out << row.end();
  }
}

void characteristic_rows(
    std::ostream &out, csv_row &row,
    const std::array<data::characteristic_figures, data::characteristic_count> &all,
    const data::identifier_data *id) {
  for (int k = 1; k <= data::characteristic_count; ++k) {
    const data::characteristic_figures &c = all[static_cast<std::size_t>(k - 1)];
    id ? identifier_scope(row, *id) : total_scope(row);
    row.integer(k)
        .text(data::characteristic_name(k))
        .integer(c.sum)
        .integer(c.accepted)
        .integer(c.minimum)
        .integer(c.maximum)
        .integer(c.average);
    out << row.end();
  }
}

void write_characteristics(std::ostream &out, const report_document &doc) {
  csv_row row(doc.csv_style);
  scope_columns(row);
  row.text("slot")
      .text("characteristic")
      .text("sum")
      .text("accepted")
      .text("minimum")
      .text("maximum")
      .text("average");
  out << row.end();
  for (const data::identifier_data &id : doc.data.identifiers)
    characteristic_rows(out, row, id.characteristics, &id);
  characteristic_rows(out, row, doc.data.totals.characteristics, nullptr);
}

void resource_rows(std::ostream &out, csv_row &row,
                   const std::array<data::resource_figures, data::resource_type_count> &all,
                   const data::identifier_data *id) {
  for (int t : data::resource_print_order()) {
    const data::resource_figures &r = all[static_cast<std::size_t>(t - 1)];
    id ? identifier_scope(row, *id) : total_scope(row);
    row.integer(t).text(data::resource_type_name(t)).integer(r.usage).real(r.units);
    out << row.end();
  }
}

void write_resources(std::ostream &out, const report_document &doc) {
  csv_row row(doc.csv_style);
  scope_columns(row);
  row.text("type").text("resource").text("usage").text("units");
  out << row.end();
  for (const data::identifier_data &id : doc.data.identifiers)
    resource_rows(out, row, id.resources, &id);
  resource_rows(out, row, doc.data.totals.resources, nullptr);
}

void month_rows(std::ostream &out, csv_row &row, const std::vector<data::month_figures> &months,
                const data::identifier_data *id) {
  for (const data::month_figures &m : months) {
    id ? identifier_scope(row, *id) : total_scope(row);
    row.text(month_text(m)).integer(m.runs).integer(m.abnormal_count);
    counts(row, m.runs_by_class);
    row.integer(m.unclassified_runs)
        .real(m.sp_cpu_seconds)
        .real(m.vfru_run_log)
        .real(m.vfru_resource_units);
    out << row.end();
  }
}

void write_months(std::ostream &out, const report_document &doc) {
  csv_row row(doc.csv_style);
  scope_columns(row);
  row.text("month").text("runs").text("abnormal_count");
  class_headers<data::class_count>(row, "runs_");
  row.text("unclassified_runs")
      .text("sp_cpu_seconds")
      .text("vfru_run_log")
      .text("vfru_resource_units");
  out << row.end();
  for (const data::identifier_data &id : doc.data.identifiers) month_rows(out, row, id.months, &id);
  month_rows(out, row, doc.data.totals.months, nullptr);
}

}  // namespace

const std::array<csv_table, 5> csv_tables{{
    {"identifiers.csv", &write_identifiers},
    {"classes.csv", &write_classes},
    {"characteristics.csv", &write_characteristics},
    {"resources.csv", &write_resources},
    {"months.csv", &write_months},
}};

void write_runs_header(std::ostream &out) {
  csv_row row;
  row.text("position")
      .text("name")
      .text("record_number")
      .text("run_date")
      .text("date")
      .text("time")
      .text("kind")
      .text("class")
      .text("it_ran")
      .text("it_return_code")
      .text("it_cpu_seconds")
      .text("sp_ran")
      .text("sp_return_code")
      .text("sp_cpu_seconds")
      .text("run_id")
      .text("vfru_used")
      .text("account_no")
      .text("project_id")
      .text("project_name")
      .text("user_name")
      .text("input_file_name")
      .text("abnormal");
  out << row.end();
}

void write_run_row(std::ostream &out, const data::run_row &r, const std::vector<std::string> &names,
                   tools::csv_style style) {
  static csv_row row;  // reused: its line keeps its storage
  row.set_style(style);
  const auto at = static_cast<std::size_t>(r.position - 1);
  row.integer(r.position)
      .text(at < names.size() ? names[at] : std::string())
      .integer(r.record_number)
      .text(data::is_calendar_date(r.run_date) ? date_text(r.run_date) : std::string())
      .text(r.date_text)
      .text(r.time_text)
      .text(r.kind)
      .text(r.class_name)
      .integer(r.it_ran)
      .integer(r.it_return_code)
      .real(r.it_cpu_seconds)
      .integer(r.sp_ran)
      .integer(r.sp_return_code)
      .real(r.sp_cpu_seconds)
      .text(r.run_id)
      .real(r.vfru_used)
      .text(r.account_no)
      .text(r.project_id)
      .text(r.project_name)
      .text(r.user_name)
      .text(r.input_file_name)
      .integer(r.abnormal ? 1 : 0);
  out << row.end();
}

}  // namespace zacc::report_tool
