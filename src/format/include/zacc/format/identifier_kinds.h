// The identifier kinds: which field of the record names whoever ran a run,
// how wide it is, what the command line calls the kind and what the run
// analysis heading calls it. The library numbers the kinds 1 to 5.
#ifndef ZACC_FORMAT_IDENTIFIER_KINDS_H
#define ZACC_FORMAT_IDENTIFIER_KINDS_H

#include <array>
#include <cstdint>
#include <string_view>

#include "zacc/format/record_layout.h"
#include "zacc/format/text_words.h"

namespace zacc::format {

struct identifier_kind {
  std::int64_t number;      // the library's ID kind
  std::string_view option;  // as written after --by
  full_field field;
  std::int64_t width;        // text words of the field
  std::string_view heading;  // the run analysis matrix's column heading (16 characters)
  constexpr std::int64_t max_chars() const {
    return width * static_cast<std::int64_t>(text_word_chars);
  }
};

inline constexpr std::int64_t logon_id_kind = 1;
inline constexpr std::int64_t account_kind = 2;
inline constexpr std::int64_t project_id_kind = 3;  // its blank never counts for the first record
inline constexpr std::int64_t project_name_kind = 4;
inline constexpr std::int64_t user_name_kind = 5;
inline constexpr std::int64_t min_id_kind = logon_id_kind;
inline constexpr std::int64_t max_id_kind = user_name_kind;

inline constexpr std::array<identifier_kind, 5> identifier_kinds{{
    {logon_id_kind, "logon", f_logon_id, 6, "LOGON IDS"},
    {account_kind, "account", f_account_no, 2, "ACCOUNTS"},
    {project_id_kind, "project", f_project_id, 2, "PROJECT-IDS"},
    {project_name_kind, "project-name", f_project_name, 8, "PROJECT-NAMES"},
    {user_name_kind, "user", f_user_name, 5, "USER-NAMES"},
}};

inline constexpr std::int64_t default_identifier_kind = account_kind;

// The name a blank identifier goes by, in the reports and on the command
// line.
inline constexpr std::string_view blank_identifier = "**BLANK*";

constexpr bool is_identifier_kind(std::int64_t kind) {
  return kind >= min_id_kind && kind <= max_id_kind;
}

// The kind numbered `kind`; it must be one.
constexpr const identifier_kind &identifier_kind_of(std::int64_t kind) {
  return identifier_kinds[static_cast<std::size_t>(kind - min_id_kind)];
}

// The kind named `option`, or nullptr.
constexpr const identifier_kind *find_identifier_kind(std::string_view option) {
  for (const identifier_kind &k : identifier_kinds)
    if (k.option == option) return &k;
  return nullptr;
}

constexpr bool kinds_are_numbered_in_order() {
  for (std::size_t i = 0; i < identifier_kinds.size(); ++i)
    if (identifier_kinds[i].number != min_id_kind + static_cast<std::int64_t>(i)) return false;
  return true;
}
static_assert(kinds_are_numbered_in_order());

constexpr bool widths_match_fields() {
  for (const identifier_kind &k : identifier_kinds)
    if (full_layout[k.field].count != static_cast<std::size_t>(k.width)) return false;
  return true;
}
static_assert(widths_match_fields());

}  // namespace zacc::format

#endif
