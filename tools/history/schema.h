// The history's schema, its version and the migrations that bring an
// earlier version's database to the newest. A database is ours when its
// table zacc_history says so (schema "zacc-history"); its version is there
// too. An empty database is version 0; migration k takes a database from
// version k to k + 1, inside the caller's transaction, so that a failed
// migration leaves the database at the version it had.
#ifndef ZACC_HISTORY_SCHEMA_H
#define ZACC_HISTORY_SCHEMA_H

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "database.h"

namespace zacc::history {

inline constexpr int schema_version = 3;

struct migration {
  int from;  // takes a database of this version to the next
  std::function<void(database &)> apply;
};

// The history's own migrations: from_version 0 (an empty database) up to
// schema_version.
std::span<const migration> migrations();

// The version the database says it is, 0 when it is empty. Throws a
// refused database_error for a database that holds anything else.
int schema_version_of(database &db);

// Brings `db` (in a transaction) to version `steps.size()` through
// `steps`; refuses one of a newer version, or one that is not ours, and
// writes nothing then. Returns the version it had.
int prepare_schema(database &db, std::span<const migration> steps);

// The SQL type of a column in the database's dialect.
std::string sql_type(dialect d, column_type t);

// The runs table's indexes (name, CREATE statement): the date, each
// identifier kind with the date, and the rows without a calendar date.
std::vector<std::pair<std::string, std::string>> run_indexes();
// Of them: the rows without a calendar date (run_date null), by their
// date fields, with their place.
std::pair<std::string, std::string> undated_index();
// And of those, the ones whose date key does not follow their year: a
// month or day outside 0..99, a year past 11 digits (odd_dates_condition).
std::pair<std::string, std::string> odd_dates_index();
// The index's condition, as a query repeats it to be served by it.
std::string odd_dates_condition();

// The views of the usual rollups: for each identifier kind, its runs by
// month (runs_by_account_month and so on).
std::vector<std::string> view_names();

}  // namespace zacc::history

#endif
