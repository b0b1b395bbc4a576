// The document of a run's figures: the data of the call with what the tool
// adds to it (how the accounting file ended, the kind's name), made once
// and handed to each writer (JSON, CSV, and others that render it).
#ifndef ZACC_REPORT_REPORT_DOCUMENT_H
#define ZACC_REPORT_REPORT_DOCUMENT_H

#include <cstdint>
#include <optional>
#include <string>

#include "common/csv_formula.h"
#include "zacc/data.h"

namespace zacc::report_tool {

inline constexpr int document_schema_version = 1;

// How the reading of the accounting file ended, as kvdms told it.
struct input_end {
  enum class kind { end_of_file, damaged, incomplete_last_record };
  kind end = kind::end_of_file;
  std::int64_t offset = 0;  // of the damaged or incomplete frame
  std::string cause;        // of the damage
  std::string file;         // the accounting file it is in, as kvdms names it
};

struct report_document {
  data::report_data data;
  input_end input;
  std::string id_kind_name;                             // as --by names it
  tools::csv_style csv_style = tools::csv_style::data;  // --csv-for-spreadsheets
};

}  // namespace zacc::report_tool

#endif
