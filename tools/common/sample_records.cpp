/*
 * Sizes a record_builder for one of the two layouts, then sets fields by chained calls. Order
 * matters in the full record: its text fields are blanked first, so the date and time set
 * afterwards stay.
 */
#include "common/sample_records.h"

#include <cstdio>

namespace zacc::tools {

using namespace format;

// Three numbers of at most 20 characters, two slashes and the NUL make 63, so the buffer holds
// every input. Month 3, day 7, year 2024 gives 03/07/2024.
std::string date_text_of(std::int64_t month, std::int64_t day, std::int64_t year) {
  char text[64];
  std::snprintf(text, sizeof text, "%02lld/%02lld/%04lld", static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(year));
  return text;
}

record_builder full_record(std::int64_t month, std::int64_t day, std::int64_t year) {
  record_builder r(full_record_size);
  for (std::size_t f = 0; f < full_field_count; ++f) {
    if (full_layout[f].type == field_type::text) r.text(static_cast<full_field>(f), "");
  }
  r.integer(f_run_month, month)
      .integer(f_run_day, day)
      .integer(f_run_year, year)
      .integer(f_record_kind, full_record_kind)
      .text(f_date_text, date_text_of(month, day, year))
      .text(f_time_text, "12:00:00")
      .integer(f_edit_flag, 0)
      .integer(f_run_type_code, 1)
      .integer(f_it_ran, 1)
      .integer(f_sp_ran, 1);
  return r;
}

record_builder short_record(std::string_view logon_id, std::string_view date_text,
                            std::string_view time_text) {
  record_builder r(short_record_size);
  r.text(s_logon_id, logon_id).text(s_date_text, date_text).text(s_time_text, time_text);
  return r;
}

}  // namespace zacc::tools
