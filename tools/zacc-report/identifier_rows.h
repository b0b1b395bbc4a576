// Rows of the library's identifier table: 8 text words each.
#ifndef ZACC_REPORT_IDENTIFIER_ROWS_H
#define ZACC_REPORT_IDENTIFIER_ROWS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether every listed identifier is among those found, compared on their
// first `name_words` words as the warnings compare them.
bool every_listed_found(const std::vector<std::string> &listed, const std::vector<id_row> &found,
                        std::int64_t name_words);

// Warnings for the listed identifiers that match none of the identifiers
// found in the records (the survey's sorted rows), each matched as the
// library matches: by its first `name_words` words. Each names the
// identifier kind `kind` and `scope` ("in the report period") and
// suggests the nearest found identifier.
std::vector<std::string> unmatched_identifier_warnings(const std::vector<std::string> &listed,
                                                       const std::vector<id_row> &found,
                                                       std::int64_t name_words,
                                                       std::string_view kind,
                                                       std::string_view scope);

}  // namespace zacc::report_tool

#endif
