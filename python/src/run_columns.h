// Every full record (run) of accounting files as columns: each field of the
// record layout's one table in a column of its own, copied as the record
// holds it (numbers), and the texts in the form asked, and the run date.
// A single file that kvdms holds in memory (mapped, or a compressed file's
// content) is walked in place; anything else record by record through the
// unit. Built on the reading thread, without the GIL; numpy and pandas
// take the columns as they are.
#ifndef ZACC_PYTHON_RUN_COLUMNS_H
#define ZACC_PYTHON_RUN_COLUMNS_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "column_bytes.h"
#include "common/input/input_end.h"
#include "zacc/format/record_layout.h"

namespace zacc::python {

// How the text fields come: coded against each column's distinct values
// (pandas' categoricals), or each row's characters in a fixed-width
// column, with the trailing blanks as NULs (numpy's bytes, which do not
// show them) or as they are (to be decoded into texts).
enum class text_form { codes, characters, padded_characters };
// By field of format::full_layout (the entries of numbers unused).
using text_forms = std::array<text_form, format::full_field_count>;

struct run_columns {
  std::size_t rows = 0;
  column_bytes index{8}, offset{8}, length{8};  // the record's number, frame offset, bytes
  // Nanoseconds since 1970 (datetime64[ns]); INT64_MIN (NaT) for no calendar
  // date, or one pandas' timestamps do not reach.
  column_bytes run_date{8};
  // By field of format::full_layout: the bytes of the numbers or of the
  // texts' characters, or the texts' codes (int32, by the order each value
  // was first seen), in the form of the field's entry in `text_forms`.
  text_forms forms{};
  std::vector<column_bytes> numbers;
  // By field: a coded text's distinct values by code, four characters of
  // each word, trailing blanks trimmed, as the tools show text fields.
  std::vector<std::vector<std::string>> values;
  tools::input_end input;
  std::string damage_message;  // the tool's words for damage, else ""
};

// Reads `paths` as one input, as the tools do. Throws tools::tool_error as
// they fail.
// A stop asked of kvdms (kvdms_request_stop) ends the reading as at the
// end of the input.
run_columns read_run_columns(const std::vector<std::string> &paths, const text_forms &forms);

}  // namespace zacc::python

#endif
