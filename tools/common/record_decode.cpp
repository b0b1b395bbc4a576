/*
 * Picks a record's layout from its kind field and answers for that layout's fields, name and size.
 */
#include "common/record_decode.h"

namespace zacc::tools {

using namespace format;

layout_kind layout_of(std::span<const unsigned char> record) {
  const field &kind = full_layout[f_record_kind];
  // A record that does not hold the kind field counts as short, and nothing is loaded from it.
  if (!holds(record, kind)) return layout_kind::short_layout;
  return load_integer(record, kind) == full_record_kind ? layout_kind::full
                                                        : layout_kind::short_layout;
}

std::span<const field> layout_fields(layout_kind k) {
  if (k == layout_kind::full) return full_layout;
  return short_layout;
}

const char *layout_name(layout_kind k) { return k == layout_kind::full ? "full" : "short"; }

std::size_t layout_size(layout_kind k) {
  return k == layout_kind::full ? full_record_size : short_record_size;
}

// Stops at the first field that does not fit: 8-byte fields at 0, 8 and 16 with size 20 give 2.
std::size_t whole_field_count(std::span<const field> layout, std::size_t size) {
  std::size_t n = 0;
  while (n < layout.size() && layout[n].offset + layout[n].size <= size) ++n;
  return n;
}

}  // namespace zacc::tools
