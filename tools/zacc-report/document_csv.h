// The document as flat tables, one CSV file each with a header row: every
// identifier's rows and then the totals' rows (scope "total", no position
// or name), in the units and at the precision of the JSON document.
#ifndef ZACC_REPORT_DOCUMENT_CSV_H
#define ZACC_REPORT_DOCUMENT_CSV_H

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report_document.h"

namespace zacc::report_tool {

// A table's rows as values rather than text, for a reader that keeps them
// as columns (the Python package's DataFrames): the CSV file's columns, by
// the same names, every row telling each of them.
class table_columns {
 public:
  virtual ~table_columns() = default;
  virtual void integer(std::string_view column, std::int64_t v) = 0;
  virtual void real(std::string_view column, double v) = 0;
  virtual void text(std::string_view column, std::string_view v) = 0;
  virtual void empty(std::string_view column) = 0;  // this row has no value for it
  virtual void end_row() = 0;
};

struct csv_table {
  std::string_view file_name;
  void (*write)(std::ostream &out, const report_document &doc);
  void (*visit)(table_columns &to, const report_document &doc);
};

// identifiers.csv (every matrix and run-log figure), classes.csv,
// characteristics.csv, resources.csv, months.csv.
extern const std::array<csv_table, 5> csv_tables;

// runs.csv, one row per run as the run log lists it, written while the call
// runs.
inline constexpr std::string_view csv_runs_file_name = "runs.csv";
void write_runs_header(std::ostream &out);
// `names` are the call's identifiers by position - 1.
void write_run_row(std::ostream &out, const data::run_row &run,
                   const std::vector<std::string> &names, tools::csv_style style);

}  // namespace zacc::report_tool

#endif
