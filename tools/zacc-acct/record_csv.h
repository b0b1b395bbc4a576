// One record as one CSV row, for spreadsheets and quick looks.
//
// The columns are index, offset, length, layout, every field of the full
// layout, the short layout's own fields, and extra. A row fills the columns
// of its layout's fields that lie wholly inside the record; the shared
// fields (logon_id, date_text, time_text) use the same column in both
// layouts. Array elements are separated by blanks. A value that plain text
// cannot carry exactly is "hex:" followed by the field's bytes. In the
// spreadsheet style a text cell that begins like a formula is guarded
// (common/csv_formula.h); build reads the data style.
#ifndef ZACC_ACCT_RECORD_CSV_H
#define ZACC_ACCT_RECORD_CSV_H

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/csv_formula.h"

namespace zacc::acct {

void append_csv_header(std::string &out);
void append_record_csv(std::string &out, std::uint64_t index, std::uint64_t offset,
                       std::span<const unsigned char> record,
                       tools::csv_style style = tools::csv_style::data);

// Reading back: whether `line` is the header that append_csv_header writes
// (the columns may come in any order), and the cells of one row (RFC 4180:
// quoted cells may hold commas, doubled quotes and line ends). False when
// the row's quotes are not closed: more lines belong to it.
bool is_csv_header(std::string_view line);
bool split_csv_row(std::string_view row, std::vector<std::string> &cells);

// The row as the JSON object that record_from_json takes: a member per
// non-empty cell, under its column's name. Throws std::runtime_error with a
// short reason.
nlohmann::json csv_row_as_json(const std::vector<std::string> &columns,
                               const std::vector<std::string> &cells);

}  // namespace zacc::acct

#endif
