// Where a compiled layout puts its values, read from its steps: the line of
// the write and the columns of each value item, so that a test can take a
// figure out of a report line at the columns the layout printed it in.
#ifndef ZACC_TESTS_FIGURES_LAYOUT_FIELDS_H
#define ZACC_TESTS_FIGURES_LAYOUT_FIELDS_H

#include <cstddef>
#include <string>
#include <vector>

#include "reports/layout.h"

namespace zacc::testing {

struct layout_field {
  std::size_t line = 0;    // of the write, 0 first
  std::size_t column = 0;  // 0-based
  std::size_t width = 0;
  std::size_t decimals = 0;
  reports::layout_detail::op_kind kind{};
};

std::vector<layout_field> value_fields(reports::layout_view l);

// The lines of a write of `l` without items (the text up to its first value).
std::vector<std::string> literal_lines(reports::layout_view l);

}  // namespace zacc::testing

#endif
