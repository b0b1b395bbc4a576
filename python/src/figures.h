// The figures of one pass over accounting files, as zacc-report makes them
// for the same options: the run is planned and called by the tool's own
// parts, and the tables are the CSV tables' columns, by value.
#ifndef ZACC_PYTHON_FIGURES_H
#define ZACC_PYTHON_FIGURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/input/input_end.h"

namespace zacc::python {

// One column of a table: each row's value in the vector of its kind, and
// whether the row has one at all.
struct column {
  enum class kind { none, integer, real, text };
  std::string name;
  kind type = kind::none;  // none: no row had a value
  std::vector<std::int64_t> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::vector<std::uint8_t> missing;
  bool any_missing = false;
};

struct table {
  std::string name;  // "identifiers", "classes", ...
  std::vector<column> columns;
  std::size_t rows = 0;
};

struct figures {
  std::string head_json;  // the document's header, parameters and input members
  std::vector<table> tables;
  tools::input_end input;
  std::string damage_message;         // the tool's words for damage, else ""
  std::vector<std::string> warnings;  // the tool's warnings of the run
};

// A pass that ended because the host asked it to stop (kvdms_request_stop).
struct call_stopped {};

// `args`: zacc-report's options and files (the package makes them from its
// keywords). Throws tools::tool_error (tools::not_accounting_file among
// them) as the tool would fail.
figures read_figures(const std::vector<std::string> &args);

// The text reports of a pass written where `args` (zacc-report's options,
// files and -o) say, as zacc-report writes them: each whole or none.
struct written_reports {
  std::vector<std::string> paths;  // as the options name them
  tools::input_end input;
  std::string damage_message;
  std::vector<std::string> warnings;
};
written_reports write_reports(const std::vector<std::string> &args);

}  // namespace zacc::python

#endif
