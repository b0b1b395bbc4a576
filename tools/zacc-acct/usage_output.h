// The forms of a usage table: aligned columns for a terminal, delimited
// lines (-P, --delimiter, --csv) and JSON.
#ifndef ZACC_ACCT_USAGE_OUTPUT_H
#define ZACC_ACCT_USAGE_OUTPUT_H

#include <string>

#include "common/csv_formula.h"
#include "usage_table.h"

namespace zacc::acct {

enum class usage_form { table, delimited, json };

struct output_request {
  usage_form form = usage_form::table;
  char delimiter = '|';
  bool header = true;
  std::string time_unit = "seconds";
  // For the JSON document's description of the table.
  std::string per;       // "" for none
  std::string from, to;  // the period asked, YYYY-MM-DD, "" when open
  // The output is a terminal: the names' control bytes are written as
  // \xNN (format/terminal_text.h) in the table and the delimited lines.
  bool to_terminal = false;
  // For the delimited lines: --csv-for-spreadsheets guards the names.
  tools::csv_style csv_style = tools::csv_style::data;
};

// The whole text of the table in the form asked.
std::string format_usage(const usage_table &table, const output_request &request);

// A field of a delimited line: as it is, or in double quotes (with its
// quotes doubled) when it holds the delimiter, a quote or a line break.
std::string delimited_field(std::string_view text, char delimiter);

}  // namespace zacc::acct

#endif
