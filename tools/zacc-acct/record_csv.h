// One record as one CSV row, for spreadsheets and quick looks.
//
// The columns are index, offset, length, layout, every field of the full
// layout, the short layout's own fields, and extra. A row fills the columns
// of its layout's fields that lie wholly inside the record; the shared
// fields (logon_id, date_text, time_text) use the same column in both
// layouts. Array elements are separated by blanks. A value that plain text
// cannot carry exactly is "hex:" followed by the field's bytes.
#ifndef ZACC_ACCT_RECORD_CSV_H
#define ZACC_ACCT_RECORD_CSV_H

#include <cstdint>
#include <span>
#include <string>

namespace zacc::acct {

void append_csv_header(std::string &out);
void append_record_csv(std::string &out, std::uint64_t index, std::uint64_t offset,
                       std::span<const unsigned char> record);

}  // namespace zacc::acct

#endif
