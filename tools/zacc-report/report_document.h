// The document of a run's figures: the data of the call with what the tool
// adds to it (how the accounting file ended, the kind's name), made once
// and handed to each writer (JSON, CSV, and others that render it).
#ifndef ZACC_REPORT_REPORT_DOCUMENT_H
#define ZACC_REPORT_REPORT_DOCUMENT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/csv_formula.h"
#include "common/input/input_end.h"
#include "zacc/data.h"

namespace zacc::report_tool {

inline constexpr int document_schema_version = 1;

// How the reading of the accounting file ended, as kvdms told it.
using input_end = tools::input_end;

struct report_document {
  data::report_data data;
  input_end input;
  // Read past damage (--salvage): whether it was, and what it dropped.
  bool past_damage = false;
  std::vector<tools::dropped_stretch> dropped;
  std::string id_kind_name;                             // as --by names it
  tools::csv_style csv_style = tools::csv_style::data;  // --csv-for-spreadsheets
};

}  // namespace zacc::report_tool

#endif
