// How one field's bytes are written in a dump, shared by the JSON and CSV
// forms: plain values where they carry every bit, hex where not.
#ifndef ZACC_ACCT_FIELD_TEXT_H
#define ZACC_ACCT_FIELD_TEXT_H

#include <span>
#include <string>

#include "zacc/format/record_layout.h"

namespace zacc::acct {

// Appends the field's value with `separator` between array elements and
// returns true; returns false, with nothing appended, when the value is not
// exact as plain text and must be written as hex (a text field with odd
// bytes, a NaN or infinity). Text is appended unquoted.
bool append_plain_value(std::string &out, const format::field &f,
                        std::span<const unsigned char> field_bytes, char separator);

// The text of a text field as far as it is printable: four characters per
// word, anything not printable as '?', trailing blanks trimmed.
void append_rendered_text(std::string &out, std::span<const unsigned char> field_bytes);

}  // namespace zacc::acct

#endif
