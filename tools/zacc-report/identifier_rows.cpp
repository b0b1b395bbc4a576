#include "identifier_rows.h"

#include <cstdint>
#include <cstring>

#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

id_row row_of_text(std::string_view name) {
  const std::string text(name);
  std::int64_t words[row_words];
  const std::int64_t chars = row_words * format::text_word_chars;
  s2hol(text.c_str(), words, &chars);
  id_row row;
  std::memcpy(row.data(), words, row.size());
  return row;
}

std::string text_of_row(const id_row &row) {
  std::string text;
  format::append_trimmed_text(row, text);
  return text;
}

}  // namespace zacc::report_tool
