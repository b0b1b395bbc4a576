// The command line as given, before it is checked.
#ifndef ZACC_REPORT_OPTIONS_H
#define ZACC_REPORT_OPTIONS_H

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "report_kinds.h"

namespace zacc::report_tool {

struct options {
  std::vector<std::string> accounting_files;  // in the order given; "-" is standard input
  std::optional<std::string> db;              // --db: the records of a history instead
  std::string by{"account"};
  std::optional<std::int64_t> name_words;
  std::vector<std::string> ids;
  std::optional<std::string> ids_file;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> month;
  std::optional<std::string> year;
  bool last_month = false;
  bool this_month = false;
  std::optional<std::string> file_period;
  std::int64_t page_length = 60;
  std::optional<std::string> site_id;
  std::string output_directory{"report"};
  std::array<std::optional<std::string>, report_kind_count> output_paths;  // as report_kinds
  std::optional<std::string> json_path;                                    // --json
  std::optional<std::string> csv_directory;                                // --csv
  std::optional<std::string> html_path;                                    // --html
  bool csv_runs = false;
  bool csv_run_units = false;
  bool no_text = false;
  std::optional<std::string> reports;  // comma-separated report names
  bool replace_links = false;
  bool csv_for_spreadsheets = false;
  bool quiet = false;
  bool dry_run = false;
  std::string engine{"batch"};
  std::optional<std::int64_t> jobs;
  std::optional<std::string> max_input_size;
  bool strict = false;
  bool salvage = false;
};

// Parses the arguments. Prints --help or --version on `out` and returns
// nullopt for them; throws a usage tool_error for anything it cannot parse.
std::optional<options> parse_options(int argc, const char *const *argv, std::ostream &out);

}  // namespace zacc::report_tool

#endif
