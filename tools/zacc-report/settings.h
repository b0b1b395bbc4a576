// The command line checked and completed: everything the run needs that
// does not come from the accounting file. Anything that cannot be carried
// out is refused here, before a file is opened.
#ifndef ZACC_REPORT_SETTINGS_H
#define ZACC_REPORT_SETTINGS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_output.h"
#include "common/csv_formula.h"
#include "dates.h"
#include "id_kinds.h"
#include "options.h"
#include "report_kinds.h"

namespace zacc::report_tool {

struct settings {
  std::vector<std::string> accounting_files;  // in the order given; "-" is standard input
  std::optional<std::string> db;              // the history whose records are read instead
  const id_kind_info *kind = nullptr;
  std::int64_t name_words = 0;
  period_ends report_period;  // no ends: no period test
  std::optional<std::pair<date, date>> file_period;
  std::optional<std::vector<std::string>> ids;  // when given; else found in the file
  std::int64_t page_length = 0;
  std::optional<std::string> site_id;
  std::array<std::string, report_kind_count> output_paths;  // as report_kinds; "-" or a path
  std::array<bool, report_kind_count> wanted{true, true, true, true};  // as report_kinds
  std::string output_directory;          // "-" or a directory, created when missing
  bool uses_output_directory = false;    // a text report is written in output_directory
  std::optional<std::string> json_path;  // "-" or a path
  std::optional<std::string> csv_directory;
  std::optional<std::string> html_path;  // "-" or a path
  bool csv_runs = false;
  bool csv_run_units = false;                           // runs.csv's resource units by type too
  tools::csv_style csv_style = tools::csv_style::data;  // --csv-for-spreadsheets
  bool text = true;  // text reports (those `wanted`); false: --no-text
  bool quiet = false;
  tools::output_rules output_rules;  // --replace-links
  bool dry_run = false;
  bool sequential = false;  // one pass per identifier instead of the batch engine
  std::optional<int> jobs;  // as given; else the tool's default
  std::optional<std::uint64_t> max_input_size;  // bytes; else kvdms's default
  bool strict = false;                          // a run that finds nothing exits found_nothing
  bool salvage = false;                         // the input is read past damage

  bool wants_data() const { return json_path || csv_directory || html_path; }
};

// Checks `o` and fills in the defaults. `site_from_environment` is the
// value of ZACC_SITE_ID (or null); today, for the dates relative to it, is
// ZACC_TODAY when set, else the local clock's. Throws a usage tool_error.
settings resolve(const options &o, const char *site_from_environment);

}  // namespace zacc::report_tool

#endif
