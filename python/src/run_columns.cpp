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
#include "zacc/format/framing.h"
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

namespace {

// Puts each full record's fields into the columns.
class column_filler {
 public:
  column_filler(run_columns &c, std::size_t guess) : c_(c) {
    for (std::size_t k = 0; k < full_layout.size(); ++k) {
      const field &f = full_layout[k];
      const bool text = f.type == field_type::text;
      const bool coded = text && c.forms[k] == text_form::codes;
      dictionaries_.emplace_back(coded ? f.count * format::text_word_chars : 0);
      c.numbers.emplace_back(coded ? 1 : text ? f.count * format::text_word_chars : f.size);
      c.texts.emplace_back();
      if (coded)
        c.texts.back().codes.reserve(guess);
      else
        c.numbers.back().reserve(guess);
    }
    for (column_bytes *b : {&c.index, &c.offset, &c.length, &c.run_date}) b->reserve(guess);
  }

  // The record numbered `index` among all records, its frame at `at`.
  void take(std::int64_t index, std::int64_t at, const unsigned char *bytes, std::size_t length) {
    const std::span<const unsigned char> record(bytes, length);
    if (tools::layout_of(record) != tools::layout_kind::full) return;
    // A full record shorter than the layout is read as though the rest
    // were zeros (its length column tells); one longer has its layout's
    // fields.
    const unsigned char *r = bytes;
    if (length < format::full_record_size) {
      std::memset(padded_, 0, sizeof padded_);
      std::memcpy(padded_, bytes, length);
      r = padded_;
    }
    const std::size_t row = c_.rows++;
    put(c_.index, row, index);
    put(c_.offset, row, at);
    put(c_.length, row, static_cast<std::int64_t>(length));
    for (std::size_t k = 0; k < full_layout.size(); ++k) {
      const field &f = full_layout[k];
      if (f.type != field_type::text) {
        std::memcpy(c_.numbers[k].row(row), r + f.offset, f.size);
      } else if (c_.forms[k] == text_form::codes) {
        characters_of(r + f.offset, f.count, characters_);
        c_.texts[k].codes.push_back(dictionaries_[k].code_of(characters_));
      } else {
        unsigned char *to = c_.numbers[k].row(row);
        characters_of(r + f.offset, f.count, to);
        if (c_.forms[k] == text_form::characters) {
          for (std::size_t n = f.count * format::text_word_chars; n > 0 && to[n - 1] == ' '; --n)
            to[n - 1] = 0;
        }
      }
    }
    const auto month = tools::load<std::int64_t>(r + full_layout[format::f_run_month].offset);
    const auto day = tools::load<std::int64_t>(r + full_layout[format::f_run_day].offset);
    const auto year = tools::load<std::int64_t>(r + full_layout[format::f_run_year].offset);
    put(c_.run_date, row, run_date_of(month, day, year));
  }

  // The coded columns' values.
  void finish() {
    for (std::size_t k = 0; k < full_layout.size(); ++k) {
      const text_dictionary &d = dictionaries_[k];
      std::vector<std::string> &values = c_.texts[k].values;
      for (std::size_t code = 0; code < d.size(); ++code) {
        const auto *key = reinterpret_cast<const char *>(d.key(static_cast<std::int32_t>(code)));
        std::string &text =
            values.emplace_back(key, full_layout[k].count * format::text_word_chars);
        text.erase(text.find_last_not_of(' ') + 1);
      }
    }
  }

 private:
  run_columns &c_;
  std::vector<text_dictionary> dictionaries_;
  unsigned char padded_[format::full_record_size];
  unsigned char characters_[format::full_record_size];
};

// Frames between two looks at a stop request.
constexpr std::int64_t stop_check_interval = 4096;

// The single file's frames in place, as long as they check out. Returns
// the number of records taken and sets `last` to the last one's frame
// offset (-1 for none); stops early when a stop is asked (`stopped`).
std::int64_t walk_in_place(const unsigned char *data, std::size_t size, column_filler &fill,
                           std::int64_t &last, bool &stopped) {
  const std::span<const unsigned char> bytes(data, size);
  std::vector<unsigned char> gathered;  // a record of several subrecords
  std::int64_t index = 0;
  last = -1;
  for (std::size_t at = 0;; ++index) {
    if (index % stop_check_interval == 0 && kvdms_stop_requested() != 0) {
      stopped = true;
      return index;
    }
    const format::frame f = format::read_frame(bytes, at);
    if (f.outcome != format::frame_outcome::record) return index;
    const unsigned char *payload = data + f.payload;
    if (f.split) {
      gathered.resize(f.length);
      format::gather_frame(data, at, gathered.data());
      payload = gathered.data();
    }
    fill.take(index, static_cast<std::int64_t>(at), payload, f.length);
    last = static_cast<std::int64_t>(at);
    at = f.next;
  }
}

// Whether kvdms holds `paths` as one file's bytes: a regular file alone
// (a pipe's bytes would be read to their end first).
bool one_regular_file(const std::vector<std::pair<std::string, tools::os::file_identity>> &ids,
                      const std::vector<std::string> &paths) {
  return paths.size() == 1 && ids.size() == 1 && ids[0].second.regular;
}

}  // namespace

run_columns read_run_columns(const std::vector<std::string> &paths, const text_forms &forms) {
  const auto ids = tools::check_accounting_paths(paths);
  tools::listen_to_unit_problems();
  tools::forget_unit_problems(accounting_unit_number);
  tools::accounting_input input(accounting_unit_number, paths);
  const std::int32_t unit = input.unit();

  run_columns c;
  c.forms = forms;
  const unsigned char *all = nullptr;
  std::int64_t all_length = 0;
  const bool in_place =
      one_regular_file(ids, paths) && kvdms_file_bytes(unit, &all, &all_length) == 0;
  column_filler fill(c, in_place ? static_cast<std::size_t>(all_length) / frame_bytes + 1 : 0);

  std::int64_t index = 0;
  bool stopped = false;
  if (in_place) {
    // Then the unit from the last record found in place: it meets the end,
    // or the damage, and tells it as it always does.
    std::int64_t last = -1;
    index = walk_in_place(all, static_cast<std::size_t>(all_length), fill, last, stopped);
    const unsigned char *bytes = nullptr;
    std::int64_t length = 0;
    if (last < 0)
      kvdms_rewind(unit);
    else if (kvdms_seek(unit, last) != 0 || kvdms_read_record(unit, &bytes, &length) < 0)
      throw tools::tool_error(tools::exit_status::internal,
                              "internal error: the unit does not read the file as it was walked");
  }
  for (; !stopped; ++index) {
    std::int64_t at = 0;
    kvdms_tell(unit, &at);
    const unsigned char *bytes = nullptr;
    std::int64_t length = 0;
    if (kvdms_read_record(unit, &bytes, &length) < 0) break;
    fill.take(index, at, bytes, static_cast<std::size_t>(length));
  }
  fill.finish();
  const input_outcome end = finish_input(input);
  c.input = end.input;
  c.damage_message = end.damage_message;
  return c;
}

}  // namespace zacc::python
