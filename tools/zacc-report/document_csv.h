// The document as flat tables, one CSV file each with a header row: every
// identifier's rows and then the totals' rows (scope "total", no position
// or name), in the units and at the precision of the JSON document.
#ifndef ZACC_REPORT_DOCUMENT_CSV_H
#define ZACC_REPORT_DOCUMENT_CSV_H

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report_document.h"

namespace zacc::report_tool {

struct csv_table {
  std::string_view file_name;
  void (*write)(std::ostream &out, const report_document &doc);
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
