// The transaction record of the accounting file: its full and short layouts,
// defined once as tables of fields. The library's record buffer, the host
// stand-in, the tools' reader and writer and the tests all use these tables.
#ifndef ZACC_FORMAT_RECORD_LAYOUT_H
#define ZACC_FORMAT_RECORD_LAYOUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zacc::format {

enum class field_type : std::uint8_t {
  text,     // `count` text words: four characters and four blanks each
  integer,  // one 8-byte signed integer
  real,     // one 8-byte IEEE double
  int64s,   // `count` 8-byte signed integers
  int16s,   // `count` 2-byte signed integers
  real32s,  // `count` 4-byte IEEE singles
};

struct field {
  std::string_view name;
  std::size_t offset;  // in the record
  std::size_t size;    // bytes
  field_type type;
  std::size_t count;  // words or elements (1 for integer and real)
};

constexpr std::size_t element_size(field_type t) {
  switch (t) {
    case field_type::int16s: return 2;
    case field_type::real32s: return 4;
    default: return 8;
  }
}

inline constexpr std::size_t full_record_size = 1472;
inline constexpr std::size_t short_record_size = 128;
inline constexpr std::int64_t full_record_kind = 1;

// Field numbers of the full layout (index into full_layout).
enum full_field : std::size_t {
  f_logon_id,
  f_account_no,
  f_project_id,
  f_run_month,
  f_run_day,
  f_run_year,
  f_record_kind,
  f_date_text,
  f_time_text,
  f_edit_flag,
  f_run_type_code,
  f_it_ran,
  f_it_return_code,
  f_it_cpu_seconds,
  f_sp_ran,
  f_sp_return_code,
  f_sp_cpu_seconds,
  f_spare_words,
  f_spare_integer,
  f_input_file_name,
  f_run_id,
  f_host_word,
  f_characteristics,
  f_vfru_used,
  f_spare_real,
  f_project_name,
  f_user_name,
  f_resource_usage,
  f_resource_units,
  full_field_count
};

inline constexpr std::array<field, full_field_count> full_layout{{
    {"logon_id", 0, 48, field_type::text, 6},
    {"account_no", 48, 16, field_type::text, 2},
    {"project_id", 64, 16, field_type::text, 2},
    {"run_month", 80, 8, field_type::integer, 1},
    {"run_day", 88, 8, field_type::integer, 1},
    {"run_year", 96, 8, field_type::integer, 1},
    {"record_kind", 104, 8, field_type::integer, 1},
    {"date_text", 112, 24, field_type::text, 3},
    {"time_text", 136, 24, field_type::text, 3},
    {"edit_flag", 160, 8, field_type::integer, 1},
    {"run_type_code", 168, 8, field_type::integer, 1},
    {"it_ran", 176, 8, field_type::integer, 1},
    {"it_return_code", 184, 8, field_type::integer, 1},
    {"it_cpu_seconds", 192, 8, field_type::real, 1},
    {"sp_ran", 200, 8, field_type::integer, 1},
    {"sp_return_code", 208, 8, field_type::integer, 1},
    {"sp_cpu_seconds", 216, 8, field_type::real, 1},
    {"spare_words", 224, 16, field_type::text, 2},
    {"spare_integer", 240, 8, field_type::integer, 1},
    {"input_file_name", 248, 160, field_type::text, 20},
    {"run_id", 408, 16, field_type::text, 2},
    {"host_word", 424, 8, field_type::integer, 1},
    {"characteristics", 432, 320, field_type::int64s, 40},
    {"vfru_used", 752, 8, field_type::real, 1},
    {"spare_real", 760, 8, field_type::real, 1},
    {"project_name", 768, 64, field_type::text, 8},
    {"user_name", 832, 40, field_type::text, 5},
    {"resource_usage", 872, 200, field_type::int16s, 100},
    {"resource_units", 1072, 400, field_type::real32s, 100},
}};

// Field numbers of the short layout (index into short_layout).
enum short_field : std::size_t {
  s_logon_id,
  s_short_word_1,
  s_short_word_2,
  s_short_word_3,
  s_date_text,
  s_time_text,
  s_short_value,
  short_field_count
};

inline constexpr std::array<field, short_field_count> short_layout{{
    {"logon_id", 0, 48, field_type::text, 6},
    {"short_word_1", 48, 8, field_type::integer, 1},
    {"short_word_2", 56, 8, field_type::integer, 1},
    {"short_word_3", 64, 8, field_type::integer, 1},
    {"date_text", 72, 24, field_type::text, 3},
    {"time_text", 96, 24, field_type::text, 3},
    {"short_value", 120, 8, field_type::real, 1},
}};

constexpr bool layout_is_contiguous(const auto &layout, std::size_t total) {
  std::size_t at = 0;
  for (const field &f : layout) {
    if (f.offset != at || f.size != f.count * element_size(f.type)) return false;
    at += f.size;
  }
  return at == total;
}
static_assert(layout_is_contiguous(full_layout, full_record_size));
static_assert(layout_is_contiguous(short_layout, short_record_size));

}  // namespace zacc::format

#endif
