// Rows of comma-separated values as RFC 4180 has them: a field holding a
// comma, a quote, a carriage return or a line feed is quoted, its quotes
// doubled; every row ends with CR LF. Reals are written in the shortest
// form that reads back as the same double. Text cells that begin like a
// formula are guarded in the spreadsheet style (common/csv_formula.h).
#ifndef ZACC_REPORT_CSV_TEXT_H
#define ZACC_REPORT_CSV_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "common/csv_formula.h"

namespace zacc::report_tool {

class csv_row {
 public:
  explicit csv_row(tools::csv_style style = tools::csv_style::data) : style_(style) {}
  void set_style(tools::csv_style style) { style_ = style; }
  // A cell of data (or a header): guarded in the spreadsheet style.
  csv_row &text(std::string_view field);
  csv_row &integer(std::int64_t v);
  csv_row &real(double v);
  csv_row &empty();
  // The row with its line end; the row starts over.
  const std::string &end();

 private:
  void separate();
  tools::csv_style style_;
  std::string line_;
  bool ended_ = true;
};

}  // namespace zacc::report_tool

#endif
