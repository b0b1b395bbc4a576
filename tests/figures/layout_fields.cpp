/*
 * Adds up the widths of a layout's steps to place each value item, and writes a layout without
 * items to get its literal lines.
 */
#include "figures/layout_fields.h"

#include "support/memory_host.h"

namespace zacc::testing {

using reports::layout_detail::op_kind;

std::vector<layout_field> value_fields(reports::layout_view l) {
  std::vector<layout_field> fields;
  std::size_t line = 0, column = 0;
  for (const auto &o : l.ops()) {
    switch (o.kind) {
      case op_kind::text: column += o.width; break;
      case op_kind::end_line:
        ++line;
        column = 0;
        break;
      default:
        // The lead precedes the value: after 5 columns of text, a lead of 2 puts it at column 7.
        column += o.lead;
        fields.push_back({line, column, o.width, o.decimals, o.kind});
        column += o.width;
        break;
    }
  }
  return fields;
}

std::vector<std::string> literal_lines(reports::layout_view l) {
  memory_output out;
  reports::line_writer writer;
  writer.write(out, 1, l);
  return out.lines_of(1);
}

}  // namespace zacc::testing
