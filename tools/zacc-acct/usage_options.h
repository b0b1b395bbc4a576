// The options of zacc-acct usage as its command line reads them
// (usage_command_line.h), for the command and the Python package alike.
#ifndef ZACC_ACCT_USAGE_OPTIONS_H
#define ZACC_ACCT_USAGE_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zacc::acct {

struct usage_options {
  std::vector<std::string> files;
  std::string db;                   // --db: the records of a history instead of files
  std::vector<std::int64_t> kinds;  // 1 or 2
  std::string per;                  // "" or day, week, month, quarter, year
  std::string fields;               // -o, comma-separated
  std::string form = "table";       // table, parsable, csv, json
  char delimiter = '|';
  bool header = true;
  bool csv_for_spreadsheets = false;  // with --csv: names guarded against formulas
  std::string time_unit = "seconds";
  std::string sort;  // FIELD or -FIELD
  std::int64_t top = 0;
  std::string from, to;  // YYYY-MM-DD; "" when open
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> filters;
  std::string output = "-";
  int workers = 0;         // 0: as many as there are processors, up to 8
  std::string rates;       // a rates file: charge fields, and the statements
  bool statement = false;  // statements per account, itemised by user (form csv, json or html)
  bool salvage = false;    // the input read past damage
};

}  // namespace zacc::acct

#endif
