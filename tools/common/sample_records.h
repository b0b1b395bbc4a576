// Records with plausible defaults, for tools and test fixtures to start from.
#ifndef ZACC_TOOLS_COMMON_SAMPLE_RECORDS_H
#define ZACC_TOOLS_COMMON_SAMPLE_RECORDS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "common/record_builder.h"

namespace zacc::tools {

// "MM/DD/YYYY" as the date text of a record.
std::string date_text_of(std::int64_t month, std::int64_t day, std::int64_t year);

// A full record (1472 bytes) of a standard run on the given date: record_kind
// 1, date text "MM/DD/YYYY", time text "12:00:00", edit_flag 0,
// run_type_code 1, it_ran 1, sp_ran 1, blanks in every text field and zero
// in every other field.
record_builder full_record(std::int64_t month, std::int64_t day, std::int64_t year);

// A short record (128 bytes): the logon ID, date and time text given, blanks
// in the other text, zero elsewhere. Its bytes 104 to 111 are text, so the
// full layout never reads record_kind 1 from it.
record_builder short_record(std::string_view logon_id = "", std::string_view date_text = "",
                            std::string_view time_text = "");

}  // namespace zacc::tools

#endif
