// Rows of the library's identifier table: 8 text words each.
#ifndef ZACC_REPORT_IDENTIFIER_ROWS_H
#define ZACC_REPORT_IDENTIFIER_ROWS_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zacc::report_tool {

inline constexpr std::size_t row_words = 8;
inline constexpr std::size_t word_bytes = 8;

// Bytes in record order, so that comparing rows sorts them by their text.
using id_row = std::array<unsigned char, row_words * word_bytes>;

// The name in text-word form, blank padded (the host's conversion).
id_row row_of_text(std::string_view name);

// The printable text of a row: four characters of each word, trailing
// blanks trimmed.
std::string text_of_row(const id_row &row);

}  // namespace zacc::report_tool

#endif
