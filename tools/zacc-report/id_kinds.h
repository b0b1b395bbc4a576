// The identifier kinds of the report, as named after --by: the format's one
// table, under the names this tool uses.
#ifndef ZACC_REPORT_ID_KINDS_H
#define ZACC_REPORT_ID_KINDS_H

#include "zacc/format/identifier_kinds.h"

namespace zacc::report_tool {

using id_kind_info = format::identifier_kind;
using format::blank_identifier;
inline constexpr const auto &id_kinds = format::identifier_kinds;

// The kind named `option`, or nullptr.
constexpr const id_kind_info *find_id_kind(std::string_view option) {
  return format::find_identifier_kind(option);
}

}  // namespace zacc::report_tool

#endif
