// The table of zacc-acct usage for the same options, as columns: the rows
// of its --json document (groups, others, subtotals, totals) in its order,
// the key columns as texts and the fields as numbers, from the command's
// own option reading, plan, usage pass and table.
#ifndef ZACC_PYTHON_USAGE_COLUMNS_H
#define ZACC_PYTHON_USAGE_COLUMNS_H

#include <string>
#include <vector>

#include "common/input/input_end.h"

namespace zacc::python {

struct usage_column {
  std::string name;
  std::string kind;  // the --json fields' kinds: count, time, amount, date
  std::string description;
  std::vector<double> values;  // dates as YYYYMMDD, 0 for none
};

struct usage_columns {
  std::vector<std::string> row_kinds;  // group, others, subtotal, total
  // The key columns (the period's name, then the kinds' options), each a
  // text a row, "" where the JSON has null.
  std::vector<std::string> key_names;
  std::vector<std::vector<std::string>> keys;
  std::vector<usage_column> fields;
  std::string per, from, to, time_unit;  // as the options gave them
  tools::input_end input;
  std::string damage_message;  // the tool's words for damage, else ""
};

// `args`: zacc-acct usage's options and files (the package makes them from
// its keywords). Throws tools::tool_error as the command fails, a usage
// error for options its command line refuses.
usage_columns read_usage(const std::vector<std::string> &args);

}  // namespace zacc::python

#endif
