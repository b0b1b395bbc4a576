// Numbers, hex and quoted strings appended to a line, without locale and
// without allocating beyond the line's own growth. Every number is written
// so that reading it back gives the same bits.
#ifndef ZACC_ACCT_VALUE_TEXT_H
#define ZACC_ACCT_VALUE_TEXT_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zacc::acct {

void append_integer(std::string &out, std::int64_t v);
// False (and nothing appended) for an infinity or a NaN. The text always
// has a '.' or an exponent, so that a reader takes it as a real.
bool append_real(std::string &out, double v);
// False for a value whose text would not give back the same single when
// read as a double and narrowed (and for infinities and NaNs).
bool append_single(std::string &out, float v);
void append_hex(std::string &out, std::span<const unsigned char> bytes);
// Decodes exactly out.size() bytes from `hex`; false when `hex` has another
// length or a character that is not a hex digit.
bool parse_hex(std::string_view hex, std::span<unsigned char> out);
// A JSON string literal, quotes included.
void append_json_string(std::string &out, std::string_view s);

}  // namespace zacc::acct

#endif
