#include "run_columns.h"

#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "common/date_text.h"
#include "common/input/accounting_input.h"
#include "common/input/unit_problems.h"
#include "common/record_decode.h"
#include "input_outcome.h"
#include "text_dictionary.h"
#include "zacc/format/date_key.h"
#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"

namespace zacc::python {

namespace {

using format::field;
using format::field_type;
using format::full_layout;

constexpr std::int32_t accounting_unit_number = 1;  // one call at a time: the call lock
constexpr std::int64_t no_date = std::numeric_limits<std::int64_t>::min();  // numpy's NaT
// The days pandas' nanosecond timestamps reach (1677-09-22 to 2262-04-11).
constexpr std::int64_t first_day = -106751, last_day = 106750;
constexpr std::int64_t day_nanoseconds = 86'400'000'000'000;

std::int64_t run_date_of(std::int64_t month, std::int64_t day, std::int64_t year) {
  if (!format::is_calendar_day(month, day, year)) return no_date;
  const std::int64_t days =
      tools::days_since_epoch({static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                               static_cast<std::uint32_t>(day)});
  return days < first_day || days > last_day ? no_date : days * day_nanoseconds;
}
// A frame's markers around each record's bytes: for the first guess at rows.
constexpr std::size_t frame_bytes = format::full_record_size + 8;

// The characters of a text field: four of each word.
void characters_of(const unsigned char *at, std::size_t words, unsigned char *to) {
  for (std::size_t w = 0; w < words; ++w)
    std::memcpy(to + w * format::text_word_chars, at + w * format::text_word_size,
                format::text_word_chars);
}

template <class T>
void put(column_bytes &c, std::size_t row, T v) {
  std::memcpy(c.row(row), &v, sizeof v);
}

}  // namespace

void column_bytes::grow(std::size_t rows) {
  std::size_t capacity = capacity_ ? capacity_ : 1024;
  while (capacity < rows) capacity *= 2;
  void *p = std::realloc(data_.get(), capacity * row_size_);
  if (p == nullptr) throw std::bad_alloc();
  data_.release();
  data_.reset(static_cast<unsigned char *>(p));
  capacity_ = capacity;
}

run_columns read_run_columns(const std::vector<std::string> &paths) {
  tools::check_accounting_paths(paths);
  tools::listen_to_unit_problems();
  tools::forget_unit_problems(accounting_unit_number);
  tools::accounting_input input(accounting_unit_number, paths);
  const std::int32_t unit = input.unit();

  run_columns c;
  std::vector<text_dictionary> dictionaries;
  for (const field &f : full_layout) {
    dictionaries.emplace_back(f.type == field_type::text ? f.count * format::text_word_chars : 0);
    c.numbers.emplace_back(f.type == field_type::text ? 1 : f.size);
    c.texts.emplace_back();
  }
  const unsigned char *all = nullptr;
  std::int64_t all_length = 0;
  if (kvdms_file_bytes(unit, &all, &all_length) == 0) {
    const std::size_t guess = static_cast<std::size_t>(all_length) / frame_bytes + 1;
    for (column_bytes *b : {&c.index, &c.offset, &c.length, &c.run_date}) b->reserve(guess);
    for (std::size_t k = 0; k < full_layout.size(); ++k) {
      if (full_layout[k].type == field_type::text)
        c.texts[k].codes.reserve(guess);
      else
        c.numbers[k].reserve(guess);
    }
  }

  // A full record shorter than the layout is read as though the rest were
  // zeros (its length column tells); one longer has its layout's fields.
  unsigned char padded[format::full_record_size];
  unsigned char characters[format::full_record_size];
  for (std::int64_t index = 0;; ++index) {
    std::int64_t at = 0;
    kvdms_tell(unit, &at);
    const unsigned char *bytes = nullptr;
    std::int64_t length = 0;
    if (kvdms_read_record(unit, &bytes, &length) < 0) break;
    const std::span<const unsigned char> record(bytes, static_cast<std::size_t>(length));
    if (tools::layout_of(record) != tools::layout_kind::full) continue;
    const unsigned char *r = bytes;
    if (record.size() < format::full_record_size) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, bytes, record.size());
      r = padded;
    }
    const std::size_t row = c.rows++;
    put(c.index, row, index);
    put(c.offset, row, at);
    put(c.length, row, length);
    for (std::size_t k = 0; k < full_layout.size(); ++k) {
      const field &f = full_layout[k];
      if (f.type == field_type::text) {
        characters_of(r + f.offset, f.count, characters);
        c.texts[k].codes.push_back(dictionaries[k].code_of(characters));
      } else {
        std::memcpy(c.numbers[k].row(row), r + f.offset, f.size);
      }
    }
    const auto month = tools::load<std::int64_t>(r + full_layout[format::f_run_month].offset);
    const auto day = tools::load<std::int64_t>(r + full_layout[format::f_run_day].offset);
    const auto year = tools::load<std::int64_t>(r + full_layout[format::f_run_year].offset);
    put(c.run_date, row, run_date_of(month, day, year));
  }
  for (std::size_t k = 0; k < full_layout.size(); ++k) {
    const text_dictionary &d = dictionaries[k];
    std::vector<std::string> &values = c.texts[k].values;
    for (std::size_t code = 0; code < d.size(); ++code) {
      const auto *key = reinterpret_cast<const char *>(d.key(static_cast<std::int32_t>(code)));
      std::string &text = values.emplace_back(key, full_layout[k].count * format::text_word_chars);
      text.erase(text.find_last_not_of(' ') + 1);
    }
  }
  const input_outcome end = finish_input(input);
  c.input = end.input;
  c.damage_message = end.damage_message;
  return c;
}

}  // namespace zacc::python
