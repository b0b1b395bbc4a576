// CSV cells that a spreadsheet would run as a formula. The tools write
// every cell as it is (the CSV is data, for pandas, SQL and build); for a
// spreadsheet (--csv-for-spreadsheets) a text cell that begins with one of
// these characters is written after a "'", which spreadsheets take as
// "this is text" and do not show. Numbers are never changed: a negative
// number begins with "-" and stays a number.
#ifndef ZACC_TOOLS_COMMON_CSV_FORMULA_H
#define ZACC_TOOLS_COMMON_CSV_FORMULA_H

#include <string_view>

namespace zacc::tools {

enum class csv_style { data, for_spreadsheets };

inline constexpr std::string_view formula_starts = "=+-@\t\r";
inline constexpr char formula_guard = '\'';

// Whether a text cell written in `style` needs formula_guard before it.
inline bool needs_formula_guard(std::string_view cell, csv_style style) {
  return style == csv_style::for_spreadsheets && !cell.empty() &&
         formula_starts.find(cell.front()) != std::string_view::npos;
}

}  // namespace zacc::tools

#endif
