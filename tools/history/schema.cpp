#include "schema.h"

#include <string>

#include "zacc/format/identifier_kinds.h"

namespace zacc::history {

namespace {

namespace format = zacc::format;
using cause = database_error::cause;

constexpr const char *schema_name = "zacc-history";

std::string kind_word(const format::identifier_kind &k) {
  std::string w(k.option);
  for (char &c : w)
    if (c == '-') c = '_';
  return w;
}

std::string run_date_key(dialect) { return "substr(run_date, 1, 7)"; }

// The indexes of version 1: the date, and each identifier kind with it.
std::vector<std::pair<std::string, std::string>> version_1_indexes() {
  std::vector<std::pair<std::string, std::string>> out{
      {"runs_run_date", "CREATE INDEX runs_run_date ON runs (run_date)"}};
  for (const format::identifier_kind &k : format::identifier_kinds) {
    const std::string field(format::full_layout[k.field].name);
    out.emplace_back("runs_" + field,
                     "CREATE INDEX runs_" + field + " ON runs (" + field + ", run_date)");
  }
  return out;
}

void create_version_1(database &db) {
  const dialect d = db.kind();
  const std::string integer = sql_type(d, column_type::integer);
  std::string sql =
      "CREATE TABLE zacc_history (name TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
      "INSERT INTO zacc_history VALUES ('schema', '" +
      std::string(schema_name) +
      "');\n"
      "INSERT INTO zacc_history VALUES ('version', '0');\n"
      "CREATE TABLE sources (source_id " +
      integer +
      " PRIMARY KEY, name TEXT NOT NULL, "
      "first_frame_hash " +
      integer + " NOT NULL, first_frame_length " + integer +
      " NOT NULL, "
      "loaded_to " +
      integer + " NOT NULL, loaded_hash " + integer +
      " NOT NULL, "
      "records " +
      integer +
      " NOT NULL, UNIQUE (first_frame_hash, first_frame_length));\n"
      "CREATE TABLE loads (load_id " +
      integer + " NOT NULL, input_number " + integer +
      " NOT NULL, input TEXT NOT NULL, source_id " + integer +
      ", loaded_at TEXT NOT NULL, "
      "tool_version TEXT NOT NULL, from_offset " +
      integer + " NOT NULL, to_offset " + integer + " NOT NULL, records " + integer +
      " NOT NULL, ended TEXT NOT NULL, "
      "PRIMARY KEY (load_id, input_number));\n"
      "CREATE TABLE runs (";
  bool first = true;
  for (const column &c : run_columns()) {
    sql += (first ? "" : ", ") + c.name + " " + sql_type(d, c.type);
    first = false;
  }
  sql += ", PRIMARY KEY (source_id, record_offset));\n";
  for (const auto &[name, create] : version_1_indexes()) sql += create + ";\n";
  for (const format::identifier_kind &k : format::identifier_kinds) {
    const std::string field(format::full_layout[k.field].name);
    sql += "CREATE VIEW runs_by_" + kind_word(k) + "_month AS SELECT " + field + ", " +
           run_date_key(d) +
           " AS month, count(*) AS runs, sum(it_cpu_seconds) AS it_cpu_seconds, "
           "sum(sp_cpu_seconds) AS sp_cpu_seconds, sum(vfru_used) AS vfru_used, "
           "min(run_date) AS first_run, max(run_date) AS last_run FROM runs WHERE layout = 'full' "
           "GROUP BY " +
           field + ", " + run_date_key(d) + ";\n";
  }
  db.execute(sql);
}

// Version 2: the rows whose fields make no calendar date (no run_date),
// with their date fields and place, so that a period's reader finds those
// whose date key falls inside it without reading the others.
void create_version_2(database &db) { db.execute(undated_index().second); }

// Version 3: of those, the ones whose date key does not follow their
// year, so that a period's reader takes the others by their years alone.
void create_version_3(database &db) { db.execute(odd_dates_index().second); }

const std::vector<migration> history_migrations{
    {0, create_version_1},
    {1, create_version_2},
    {2, create_version_3},
};

}  // namespace

std::span<const migration> migrations() { return history_migrations; }

std::string sql_type(dialect d, column_type t) {
  const bool pg = d == dialect::postgresql;
  switch (t) {
    case column_type::integer: return pg ? "BIGINT" : "INTEGER";
    case column_type::real: return pg ? "DOUBLE PRECISION" : "REAL";
    case column_type::text: return "TEXT";
    case column_type::bytes: return pg ? "BYTEA" : "BLOB";
  }
  return "TEXT";
}

std::vector<std::pair<std::string, std::string>> run_indexes() {
  std::vector<std::pair<std::string, std::string>> out = version_1_indexes();
  out.push_back(undated_index());
  out.push_back(odd_dates_index());
  return out;
}

std::string odd_dates_condition() {
  // The date fields are integer fields of the full layout: never null.
  return "run_date IS NULL AND (run_month NOT BETWEEN 0 AND 99 OR run_day NOT BETWEEN 0 AND 99 OR "
         "run_year NOT BETWEEN -99999999999 AND 99999999999)";
}

std::pair<std::string, std::string> odd_dates_index() {
  return {"runs_odd_dates",
          "CREATE INDEX runs_odd_dates ON runs (run_year, run_month, run_day, "
          "source_id, record_offset) WHERE " +
              odd_dates_condition()};
}

std::pair<std::string, std::string> undated_index() {
  return {"runs_undated",
          "CREATE INDEX runs_undated ON runs (run_year, run_month, run_day, source_id, "
          "record_offset) WHERE run_date IS NULL"};
}

std::vector<std::string> view_names() {
  std::vector<std::string> names;
  for (const format::identifier_kind &k : format::identifier_kinds)
    names.push_back("runs_by_" + kind_word(k) + "_month");
  return names;
}

int schema_version_of(database &db) {
  if (!db.has_table("zacc_history")) {
    if (db.is_empty()) return 0;
    throw database_error(cause::refused,
                         db.name() +
                             ": not a history database of zacc-acct load (it holds tables "
                             "of its own); nothing written");
  }
  const result r = db.query(
      "SELECT (SELECT value FROM zacc_history WHERE name = 'schema'), "
      "(SELECT value FROM zacc_history WHERE name = 'version')");
  if (r.rows.empty() || r.rows[0][0].s != schema_name || r.rows[0][1].kind != value::text)
    throw database_error(cause::refused,
                         db.name() + ": not a history database of zacc-acct load; nothing written");
  try {
    return std::stoi(std::string(r.rows[0][1].s));
  } catch (const std::exception &) {
    throw database_error(cause::refused, db.name() + ": its schema version \"" +
                                             std::string(r.rows[0][1].s) +
                                             "\" is not a number; nothing written");
  }
}

int prepare_schema(database &db, std::span<const migration> steps) {
  const int newest = static_cast<int>(steps.size());
  const int found = schema_version_of(db);
  if (found > newest)
    throw database_error(cause::refused, db.name() + ": its history is of schema version " +
                                             std::to_string(found) +
                                             ", newer than this zacc-acct's " +
                                             std::to_string(newest) + "; nothing written");
  for (int v = found; v < newest; ++v) {
    const migration &m = steps[static_cast<std::size_t>(v)];
    if (m.from != v)
      throw database_error(cause::failed, "no migration from schema version " + std::to_string(v));
    m.apply(db);
    const std::string text = std::to_string(v + 1);
    const value p{value::text, 0, 0, text};
    db.execute("UPDATE zacc_history SET value = $1 WHERE name = 'version'", {&p, 1});
  }
  return found;
}

}  // namespace zacc::history
