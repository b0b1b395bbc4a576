// Rows of comma-separated values as RFC 4180 has them: a field holding a
// comma, a quote, a carriage return or a line feed is quoted, its quotes
// doubled; every row ends with CR LF. Reals are written in the shortest
// form that reads back as the same double.
#ifndef ZACC_REPORT_CSV_TEXT_H
#define ZACC_REPORT_CSV_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace zacc::report_tool {

class csv_row {
 public:
  csv_row &text(std::string_view field);
  csv_row &integer(std::int64_t v);
  csv_row &real(double v);
  csv_row &empty();
  // The row with its line end; the row starts over.
  const std::string &end();

 private:
  void separate();
  std::string line_;
  bool ended_ = true;
};

}  // namespace zacc::report_tool

#endif
