// The columns of the runs table, made from the record's field tables (the
// format's one definition of the fields): a record's place (its file, byte
// offset and index there), its length and layout, the date key as a date,
// every field of the full layout as the reports see it after the fill
// rule, the short layout's own fields, and the record's bytes as they are.
#ifndef ZACC_HISTORY_RUN_COLUMNS_H
#define ZACC_HISTORY_RUN_COLUMNS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zacc/format/record_layout.h"

namespace zacc::history {

enum class column_type { integer, real, text, bytes };

struct column {
  std::string name;
  column_type type;
  std::string_view about;  // for the documentation's table
};

// In table order.
const std::vector<column> &run_columns();

// A value of a row: null, or one of the column's type. Text and bytes
// refer to the row's storage.
struct value {
  enum kind_t : std::uint8_t { null, integer, real, text, bytes } kind = null;
  std::int64_t i = 0;
  double r = 0;
  std::string_view s;
};

// One record's row, remade for each record without allocating once its
// storage has grown to a record's size. It holds copies of everything it
// refers to.
class run_row {
 public:
  // `filled` is the buffer after the fill rule took `raw`.
  void make(std::int64_t source_id, std::int64_t offset, std::int64_t index,
            std::span<const unsigned char> raw,
            std::span<const unsigned char, format::full_record_size> filled, std::int64_t load_id);
  std::span<const value> values() const { return values_; }

 private:
  void put_text(std::span<const unsigned char> words);
  std::vector<value> values_;  // one for each column, the first used_ made
  std::size_t used_ = 0;
  std::string text_;  // every text value of the row, one after the other
  std::string raw_;
  std::vector<std::pair<std::size_t, std::size_t>> text_at_;  // (value index, start in text_)
};

// Appends the text of text words as the columns hold it: the first four
// characters of each word, trailing blanks trimmed; bytes that are not
// printable, and a word's last four bytes when they are not blanks, as
// \xNN, so that different bytes never read alike.
void append_words_text(std::string &out, std::span<const unsigned char> words);

// "YYYY-MM-DD" of a date that the calendar has, else empty.
std::string iso_date(std::int64_t year, std::int64_t month, std::int64_t day);

}  // namespace zacc::history

#endif
