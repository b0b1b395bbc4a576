// The table of layout cases shared by the engine test and by the generator
// of the Fortran program whose output is the expected text: each case is one
// write of its values under its layout.
#ifndef ZACC_TESTS_REPORTS_LAYOUT_LAYOUT_CASES_H
#define ZACC_TESTS_REPORTS_LAYOUT_LAYOUT_CASES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/layout.h"

namespace zacc::testing {

struct case_value {
  reports::item::kind kind = reports::item::kind::integer;
  std::int64_t i = 0;
  double r = 0.0;
  std::array<char, 8> word{};  // a text word, all 8 bytes
  char c = ' ';
};

// An integer, a real, a text word (blank-padded to 8 bytes), a character.
case_value I(std::int64_t v);
case_value R(double v);
case_value T(std::string_view chars);
case_value C(char c);

struct layout_case {
  std::string name;           // unique, no blanks
  std::string_view notation;  // the layout as written
  reports::layout_view layout;
  std::vector<case_value> values;
};

const std::vector<layout_case> &layout_cases();

// The values as the items of one write; they point into `c`.
reports::item_list items_of(const layout_case &c);

}  // namespace zacc::testing

#endif
