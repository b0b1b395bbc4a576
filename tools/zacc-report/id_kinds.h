// The identifier kinds of the report, as named after --by.
#ifndef ZACC_REPORT_ID_KINDS_H
#define ZACC_REPORT_ID_KINDS_H

#include <array>
#include <cstdint>
#include <string_view>

#include "accounting/record_layout.h"

namespace zacc::report_tool {

struct id_kind_info {
  std::string_view option;  // as written after --by
  std::int64_t kind;        // the library's ID kind
  accounting::full_field field;
  std::int64_t width() const { return accounting::id_kind_width[kind]; }  // text words
  std::int64_t max_chars() const { return 4 * width(); }
};

inline constexpr std::array<id_kind_info, 5> id_kinds{{
    {"logon", 1, accounting::f_logon_id},
    {"account", 2, accounting::f_account_no},
    {"project", 3, accounting::f_project_id},
    {"project-name", 4, accounting::f_project_name},
    {"user", 5, accounting::f_user_name},
}};

constexpr bool kinds_match_layout() {
  for (const id_kind_info &k : id_kinds)
    if (accounting::id_kind_field[k.kind] != k.field) return false;
  return true;
}
static_assert(kinds_match_layout());

inline constexpr std::string_view default_id_kind = "account";

// The kind named `option`, or nullptr.
inline const id_kind_info *find_id_kind(std::string_view option) {
  for (const id_kind_info &k : id_kinds)
    if (k.option == option) return &k;
  return nullptr;
}

}  // namespace zacc::report_tool

#endif
