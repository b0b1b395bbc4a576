#include "document_csv.h"

#include <cstdio>

#include "csv_text.h"
#include "document_json.h"

namespace zacc::report_tool {

namespace {

// A column's name, in up to three parts ("class_" "it" "_runs_total"): put
// together only for the header.
struct column_name {
  column_name(const char *name) : first(name) {}  // NOLINT: a plain name
  column_name(std::string_view a, std::string_view b, std::string_view c = {})
      : first(a), second(b), third(c) {}
  std::string_view first, second, third;
};

// A table's columns are named where their values are written: one function
// a table writes its header through names_out and each row through
// values_out, so that the names and the values cannot drift apart. `empty`
// is a column this row has no value for.
class names_out {
 public:
  explicit names_out(csv_row &row) : row_(row) {}
  names_out &integer(const column_name &n, std::int64_t) { return name(n); }
  names_out &real(const column_name &n, double) { return name(n); }
  names_out &text(const column_name &n, std::string_view) { return name(n); }
  names_out &empty(const column_name &n) { return name(n); }

 private:
  names_out &name(const column_name &n) {
    std::string text(n.first);
    text.append(n.second).append(n.third);
    row_.text(text);
    return *this;
  }
  csv_row &row_;
};

class values_out {
 public:
  explicit values_out(csv_row &row) : row_(row) {}
  values_out &integer(const column_name &, std::int64_t v) {
    row_.integer(v);
    return *this;
  }
  values_out &real(const column_name &, double v) {
    row_.real(v);
    return *this;
  }
  values_out &text(const column_name &, std::string_view v) {
    row_.text(v);
    return *this;
  }
  values_out &empty(const column_name &) {
    row_.empty();
    return *this;
  }

 private:
  csv_row &row_;
};

// The header of a table whose rows `columns(out, row)` writes: the names of
// the columns of any row (a row leaves out no column, it leaves it empty).
template <class Row, class Columns>
void write_header(std::ostream &out, csv_row &row, const Row &any, Columns columns) {
  names_out names(row);
  columns(names, any);
  out << row.end();
}

template <class Row, class Columns>
void write_row(std::ostream &out, csv_row &row, const Row &r, Columns columns) {
  values_out values(row);
  columns(values, r);
  out << row.end();
}

// Where a table's rows go: `header(any, columns)` once, then `row(r,
// columns)` for each. As CSV text:
class csv_rows {
 public:
  csv_rows(std::ostream &out, tools::csv_style style) : out_(out), row_(style) {}
  template <class Row, class Columns>
  void header(const Row &any, Columns columns) {
    write_header(out_, row_, any, columns);
  }
  template <class Row, class Columns>
  void row(const Row &r, Columns columns) {
    write_row(out_, row_, r, columns);
  }

 private:
  std::ostream &out_;
  csv_row row_;
};

// As values, each told with its column's name:
class visited_out {
 public:
  explicit visited_out(table_columns &to) : to_(to) {}
  visited_out &integer(const column_name &n, std::int64_t v) {
    to_.integer(name(n), v);
    return *this;
  }
  visited_out &real(const column_name &n, double v) {
    to_.real(name(n), v);
    return *this;
  }
  visited_out &text(const column_name &n, std::string_view v) {
    to_.text(name(n), v);
    return *this;
  }
  visited_out &empty(const column_name &n) {
    to_.empty(name(n));
    return *this;
  }

 private:
  std::string_view name(const column_name &n) {
    name_.assign(n.first).append(n.second).append(n.third);
    return name_;
  }
  table_columns &to_;
  std::string name_;
};

class visited_rows {
 public:
  explicit visited_rows(table_columns &to) : to_(to), out_(to) {}
  template <class Row, class Columns>
  void header(const Row &, Columns) {}
  template <class Row, class Columns>
  void row(const Row &r, Columns columns) {
    columns(out_, r);
    to_.end_row();
  }

 private:
  table_columns &to_;
  visited_out out_;
};

// The leading columns of every table but runs.csv: an identifier's, or the
// totals' (null).
template <class Out>
void scope_columns(Out &o, const data::identifier_data *id) {
  if (id)
    o.text("scope", "identifier").integer("position", id->position).text("name", id->name);
  else
    o.text("scope", "total").empty("position").empty("name");
}

// Goes through date_json so that both formats spell a date alike; its null, for the all-zero date,
// becomes an empty cell.
std::string date_text(const data::date &d) {
  const ordered_json j = date_json(d);
  return j.is_null() ? std::string() : j.get<std::string>();
}

std::string month_text(const data::month_figures &m) {
  // Figures without a month carry year 0 and month 0 and get an empty cell, where the JSON has
  // null. Otherwise 2024 and 3 give "2024-03".
  if (m.year == 0 && m.month == 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%04lld-%02lld", static_cast<long long>(m.year),
                static_cast<long long>(m.month));
  return text;
}

// A count per class, 1..N, each named `prefix` and the class.
template <class Out, std::size_t N>
void class_count_columns(Out &o, std::string_view prefix,
                         const std::array<std::int64_t, N> &values) {
  for (std::size_t c = 1; c <= N; ++c)
    o.integer({prefix, data::class_name(static_cast<int>(c))}, values[c - 1]);
}

template <class Out>
void matrix_columns(Out &o, const data::matrix_figures &m) {
  class_count_columns(o, "it_runs_", m.it_runs);
  class_count_columns(o, "sp_runs_", m.sp_runs);
  o.integer("sp_runs_total", m.sp_runs_total)
      .real("resource_units_total", m.resource_units_total)
      .real("sp_cpu_seconds_total", m.sp_cpu_seconds_total)
      .integer("run_count", m.run_count)
      .integer("abnormal_count", m.abnormal_count);
}

template <class Out>
void class_total_columns(Out &o, const data::class_totals &t) {
  for (const data::class_step k : {data::it_step, data::sp_step}) {
    const std::string_view step = data::class_steps[k].key;
    o.integer({"class_", step, "_runs_total"}, t.runs(k))
        .real({"class_", step, "_cpu_seconds_total"}, t.cpu_seconds(k));
  }
  o.integer("class_link_runs_total", t.link_runs).integer("class_oldmod_runs_total", t.oldmod_runs);
}

// A row of identifiers.csv: an identifier's, or (null) the totals'.
struct identifiers_row {
  const data::identifier_data *id;
  const data::totals_data &totals;
};

template <class Out>
void identifiers_columns(Out &o, const identifiers_row &r) {
  scope_columns(o, r.id);
  if (r.id) {
    const data::identifier_data &id = *r.id;
    matrix_columns(o, id.matrix);
    o.integer("matched_count", id.run_log.matched_count)
        .integer("short_count", id.run_log.short_count)
        .real("run_log_vfru_total", id.run_log.vfru_total);
    class_total_columns(o, id.class_total);
    o.text("first_run_date", date_text(id.first_run_date))
        .text("last_run_date", date_text(id.last_run_date))
        .empty("transaction_records")
        .empty("identifier_count")
        .empty("resource_units_in_range_total")
        .empty("resource_types_left_out")
        .empty("resource_units_left_out");
    return;
  }
  const data::totals_data &t = r.totals;
  matrix_columns(o, t.matrix);
  // The run-log figures of the totals: the matrix totals line's VFRU.
  o.empty("matched_count").empty("short_count").real("run_log_vfru_total", t.matrix_vfru_total);
  class_total_columns(o, t.class_total);
  o.text("first_run_date", date_text(t.first_run_date))
      .text("last_run_date", date_text(t.last_run_date))
      .integer("transaction_records", t.transaction_records)
      .integer("identifier_count", t.identifier_count)
      .real("resource_units_in_range_total", t.resource_units_in_range_total)
      .integer("resource_types_left_out", t.resource_types_left_out)
      .real("resource_units_left_out", t.resource_units_left_out);
}

template <class Rows>
void identifiers_table(Rows &rows, const report_document &doc) {
  const auto columns = [](auto &o, const identifiers_row &r) { identifiers_columns(o, r); };
  rows.header(identifiers_row{nullptr, doc.data.totals}, columns);
  for (const data::identifier_data &id : doc.data.identifiers)
    rows.row(identifiers_row{&id, doc.data.totals}, columns);
  rows.row(identifiers_row{nullptr, doc.data.totals}, columns);
}

// A step's figures of a class, named after the step; empty where the step
// has none.
template <class Out>
void step_columns(Out &o, std::string_view step, const data::step_figures *s) {
  if (s == nullptr) {
    for (const char *name : {"_runs", "_cpu_seconds_total", "_cpu_seconds_min", "_cpu_seconds_max",
                             "_cpu_seconds_avg", "_cpu_rejected"})
      o.empty({step, name});
    return;
  }
  o.integer({step, "_runs"}, s->runs)
      .real({step, "_cpu_seconds_total"}, s->cpu_seconds_total)
      .real({step, "_cpu_seconds_min"}, s->cpu_seconds_min)
      .real({step, "_cpu_seconds_max"}, s->cpu_seconds_max)
      .real({step, "_cpu_seconds_avg"}, s->cpu_seconds_avg)
      .integer({step, "_cpu_rejected"}, s->cpu_rejected);
}

// What the summary's tables add for a step over all identifiers; empty for
// an identifier and where the step has no figures.
template <class Out>
void grand_step_columns(Out &o, std::string_view step, const data::grand_step_figures *s) {
  if (s == nullptr) {
    o.empty({step, "_most_runs"}).empty({step, "_fewest_runs"}).empty({step, "_average_runs"});
    return;
  }
  o.integer({step, "_most_runs"}, s->most_runs)
      .integer({step, "_fewest_runs"}, s->fewest_runs)
      .integer({step, "_average_runs"}, s->average_runs);
}

// A row of classes.csv: class `c` of an identifier (`id`) or of the totals
// (`grand`).
struct classes_row {
  int c;
  const data::class_figures *id;
  const data::grand_class_figures *grand;
};

// The SP columns are empty for the classes without SP figures (6..8), the
// grand-only columns for the identifiers.
template <class Out>
void classes_columns(Out &o, const classes_row &r) {
  o.text("class", data::class_name(r.c));
  const auto shown = [&](data::class_step k) { return r.c <= data::class_steps[k].class_count; };
  for (const data::class_step k : {data::it_step, data::sp_step}) {
    const data::step_figures *s = nullptr;
    if (shown(k)) s = r.id ? &r.id->step(k) : &r.grand->step(k).figures;
    step_columns(o, data::class_steps[k].key, s);
  }
  if (shown(data::sp_step)) {
    o.integer("link_runs", r.id ? r.id->link_runs : r.grand->link_runs)
        .integer("oldmod_runs", r.id ? r.id->oldmod_runs : r.grand->oldmod_runs);
  } else {
    o.empty("link_runs").empty("oldmod_runs");
  }
  for (const data::class_step k : {data::it_step, data::sp_step})
    grand_step_columns(o, data::class_steps[k].key,
                       r.grand && shown(k) ? &r.grand->step(k) : nullptr);
  if (r.grand)
    o.integer("active_identifiers", r.grand->active_identifiers);
  else
    o.empty("active_identifiers");
}

template <class Rows>
void classes_table(Rows &rows, const report_document &doc) {
  const data::identifier_data *scope = nullptr;
  const auto columns = [&scope](auto &o, const classes_row &r) {
    scope_columns(o, scope);
    classes_columns(o, r);
  };
  const data::grand_class_figures any{};
  rows.header(classes_row{1, nullptr, &any}, columns);
  for (const data::identifier_data &id : doc.data.identifiers) {
    scope = &id;
    for (int c = 1; c <= data::class_count; ++c)
      rows.row(classes_row{c, &id.classes[static_cast<std::size_t>(c - 1)], nullptr}, columns);
  }
  scope = nullptr;
  for (int c = 1; c <= data::class_count; ++c)
    rows.row(classes_row{c, nullptr, &doc.data.totals.classes[static_cast<std::size_t>(c - 1)]},
             columns);
}

// A row of a table that has a row per slot, type or month: the scope's
// (`id` null: the totals') entry `at`.
template <class Entry>
struct scoped_row {
  const data::identifier_data *id;
  const Entry &entry;
  int at;
};

// Such a table: every identifier's rows, then the totals'. An entry's
// columns are `entry_columns(out, entry, at)`; `each(id, emit)` hands every
// entry of a scope (`id` null: the totals) to emit(entry, at).
template <class Entry, class Rows, class EntryColumns, class Each>
void scoped_table(Rows &rows, const report_document &doc, EntryColumns entry_columns, Each each) {
  const auto columns = [&](auto &o, const scoped_row<Entry> &r) {
    scope_columns(o, r.id);
    entry_columns(o, r.entry, r.at);
  };
  const Entry any{};
  rows.header(scoped_row<Entry>{nullptr, any, 0}, columns);
  const auto scope = [&](const data::identifier_data *id) {
    each(id, [&](const Entry &e, int at) { rows.row(scoped_row<Entry>{id, e, at}, columns); });
  };
  for (const data::identifier_data &id : doc.data.identifiers) scope(&id);
  scope(nullptr);
}

template <class Rows>
void characteristics_table(Rows &rows, const report_document &doc) {
  using entry = data::characteristic_figures;
  scoped_table<entry>(
      rows, doc,
      [](auto &o, const entry &c, int slot) {
        o.integer("slot", slot)
            .text("characteristic", data::characteristic_name(slot))
            .integer("sum", c.sum)
            .integer("accepted", c.accepted)
            .integer("minimum", c.minimum)
            .integer("maximum", c.maximum)
            .integer("average", c.average);
      },
      [&](const data::identifier_data *id, auto emit) {
        const auto &all = id ? id->characteristics : doc.data.totals.characteristics;
        for (int k = 1; k <= data::characteristic_count; ++k)
          emit(all[static_cast<std::size_t>(k - 1)], k);
      });
}

template <class Rows>
void resources_table(Rows &rows, const report_document &doc) {
  using entry = data::resource_figures;
  scoped_table<entry>(
      rows, doc,
      [](auto &o, const entry &u, int t) {
        o.integer("type", t)
            .text("resource", data::resource_type_name(t))
            .integer("usage", u.usage)
            .real("units", u.units);
      },
      [&](const data::identifier_data *id, auto emit) {
        const auto &all = id ? id->resources : doc.data.totals.resources;
        for (int t : data::resource_print_order()) emit(all[static_cast<std::size_t>(t - 1)], t);
      });
}

template <class Rows>
void months_table(Rows &rows, const report_document &doc) {
  using entry = data::month_figures;
  scoped_table<entry>(
      rows, doc,
      [](auto &o, const entry &m, int) {
        o.text("month", month_text(m))
            .integer("runs", m.runs)
            .integer("abnormal_count", m.abnormal_count);
        class_count_columns(o, "runs_", m.runs_by_class);
        o.integer("unclassified_runs", m.unclassified_runs)
            .real("sp_cpu_seconds", m.sp_cpu_seconds)
            .real("vfru_run_log", m.vfru_run_log)
            .real("vfru_resource_units", m.vfru_resource_units);
      },
      [&](const data::identifier_data *id, auto emit) {
        for (const entry &m : id ? id->months : doc.data.totals.months) emit(m, 0);
      });
}

// A row of runs.csv; `name` is its identifier's.
template <class Out>
void run_columns(Out &o, const data::run_row &r, std::string_view name) {
  o.integer("position", r.position)
      .text("name", name)
      .integer("record_number", r.record_number)
      .text("run_date", data::is_calendar_date(r.run_date) ? date_text(r.run_date) : std::string())
      .text("date", r.date_text)
      .text("time", r.time_text)
      .text("kind", r.kind)
      .text("class", r.class_name)
      .integer("it_ran", r.it_ran)
      .integer("it_return_code", r.it_return_code)
      .real("it_cpu_seconds", r.it_cpu_seconds)
      .integer("sp_ran", r.sp_ran)
      .integer("sp_return_code", r.sp_return_code)
      .real("sp_cpu_seconds", r.sp_cpu_seconds)
      .text("run_id", r.run_id)
      .real("vfru_used", r.vfru_used)
      .text("account_no", r.account_no)
      .text("project_id", r.project_id)
      .text("project_name", r.project_name)
      .text("user_name", r.user_name)
      .text("input_file_name", r.input_file_name)
      .integer("abnormal", r.abnormal ? 1 : 0);
}

// Each table both ways: as CSV text and as values.
template <void (*table)(csv_rows &, const report_document &),
          void (*visited)(visited_rows &, const report_document &)>
struct both_ways {
  static void write(std::ostream &out, const report_document &doc) {
    csv_rows rows(out, doc.csv_style);
    table(rows, doc);
  }
  static void visit(table_columns &to, const report_document &doc) {
    visited_rows rows(to);
    visited(rows, doc);
  }
};

using identifiers_ways = both_ways<&identifiers_table<csv_rows>, &identifiers_table<visited_rows>>;
using classes_ways = both_ways<&classes_table<csv_rows>, &classes_table<visited_rows>>;
using characteristics_ways =
    both_ways<&characteristics_table<csv_rows>, &characteristics_table<visited_rows>>;
using resources_ways = both_ways<&resources_table<csv_rows>, &resources_table<visited_rows>>;
using months_ways = both_ways<&months_table<csv_rows>, &months_table<visited_rows>>;

}  // namespace

const std::array<csv_table, 5> csv_tables{{
    {"identifiers.csv", &identifiers_ways::write, &identifiers_ways::visit},
    {"classes.csv", &classes_ways::write, &classes_ways::visit},
    {"characteristics.csv", &characteristics_ways::write, &characteristics_ways::visit},
    {"resources.csv", &resources_ways::write, &resources_ways::visit},
    {"months.csv", &months_ways::write, &months_ways::visit},
}};

void write_runs_header(std::ostream &out) {
  csv_row row;
  names_out names(row);
  run_columns(names, data::run_row{}, {});
  out << row.end();
}

void write_run_row(std::ostream &out, const data::run_row &r, const std::vector<std::string> &names,
                   tools::csv_style style) {
  static csv_row row;  // reused: its line keeps its storage
  row.set_style(style);
  const auto at = static_cast<std::size_t>(r.position - 1);
  values_out values(row);
  run_columns(values, r, at < names.size() ? std::string_view(names[at]) : std::string_view());
  out << row.end();
}

}  // namespace zacc::report_tool
