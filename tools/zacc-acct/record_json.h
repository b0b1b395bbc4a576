// One record as one line of JSON, and back.
//
// A line is an object with "index", "offset" (of the record's frame),
// "length", "layout" ("full" or "short"), one member per field of that
// layout lying wholly inside the record, and "extra": the hex of the bytes
// after the last such field, when there are any. So a record shorter or
// longer than its layout, or cut inside a field, keeps every byte.
//
// Values: a text field is its text with trailing blanks trimmed, unless a
// word holds anything but four printable characters and four blanks; then
// it is {"text": "...", "hex": "..."} with the field's bytes. Integers are
// numbers, reals are numbers with a '.' or an exponent, arrays are arrays.
// A real that a number cannot carry (NaN, infinity) makes the field
// {"hex": "..."}. Reading accepts {"hex": "..."} for any field.
#ifndef ZACC_ACCT_RECORD_JSON_H
#define ZACC_ACCT_RECORD_JSON_H

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

namespace zacc::acct {

// Appends the record's line (without newline) to `out`.
void append_record_json(std::string &out, std::uint64_t index, std::uint64_t offset,
                        std::span<const unsigned char> record);

// The bytes of the record a line describes. Throws std::runtime_error with
// a short reason when the line does not describe one.
void record_from_json(const nlohmann::json &line, std::vector<unsigned char> &out);

}  // namespace zacc::acct

#endif
