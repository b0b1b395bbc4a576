#include "run_columns.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>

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

// `Size` bytes in 32-byte moves, not the string instruction the compiler
// picks for a constant size (slow to start for a few hundred bytes).
template <std::size_t Size>
void copy_bytes(unsigned char *to, const unsigned char *from) {
  std::size_t i = 0;
  for (; i + 32 <= Size; i += 32) std::memcpy(to + i, from + i, 32);
  if constexpr (Size % 32 != 0) std::memcpy(to + i, from + i, Size % 32);
}

// The characters of a text field of `Words` words: four of each, two
// words to a store.
template <std::size_t Words>
void characters_of(const unsigned char *at, unsigned char *to) {
  static_assert(std::endian::native == std::endian::little, "a word's characters are its low half");
  std::size_t w = 0;
  for (; w + 2 <= Words; w += 2) {
    std::uint64_t first, second;
    std::memcpy(&first, at + w * format::text_word_size, 8);
    std::memcpy(&second, at + (w + 1) * format::text_word_size, 8);
    const std::uint64_t both = (first & 0xffffffffu) | (second << 32);
    std::memcpy(to + w * format::text_word_chars, &both, 8);
  }
  if constexpr (Words % 2 != 0)
    std::memcpy(to + w * format::text_word_chars, at + w * format::text_word_size,
                format::text_word_chars);
}

// A text's trailing blanks as NULs, four characters at a time while they
// are all blanks.
template <std::size_t Size>
void blanks_to_nuls(unsigned char *text) {
  static_assert(Size % 4 == 0);
  constexpr std::uint32_t blanks = 0x20202020u;
  std::size_t n = Size;
  for (std::uint32_t w; n >= 4 && (std::memcpy(&w, text + n - 4, 4), w == blanks); n -= 4)
    std::memset(text + n - 4, 0, 4);
  for (; n > 0 && text[n - 1] == ' '; --n) text[n - 1] = 0;
}

template <class T>
void put(column_bytes &c, std::size_t row, T v) {
  std::memcpy(c.row(row), &v, sizeof v);
}

// The run date of the last row asked: dates repeat from run to run.
class run_date_memo {
 public:
  std::int64_t of(std::int64_t month, std::int64_t day, std::int64_t year) {
    if (month != month_ || day != day_ || year != year_) {
      month_ = month;
      day_ = day;
      year_ = year;
      date_ = run_date_of(month, day, year);
    }
    return date_;
  }

 private:
  std::int64_t month_ = 0, day_ = 0, year_ = 0, date_ = no_date;
};

// The characters of a text field of `f`'s words.
constexpr std::size_t text_width(const field &f) { return f.count * format::text_word_chars; }

// The characters a text field's code stands for (1 for a number: unused).
template <std::size_t K>
constexpr std::size_t key_size = full_layout[K].type == field_type::text
                                     ? text_width(full_layout[K])
                                     : 1;

template <class Fields>
struct dictionaries_by_field;
template <std::size_t... K>
struct dictionaries_by_field<std::index_sequence<K...>> {
  using type = std::tuple<text_dictionary<key_size<K>>...>;
};
using field_sequence = std::make_index_sequence<format::full_field_count>;

// Puts each full record's fields into the columns. The fields' offsets and
// sizes are the layout table's constants, so that each field's copy is a
// few moves rather than a call. (Row by row: taking a block of records
// column by column was slower, the records read again from the cache for
// each column.)
class column_filler {
 public:
  column_filler(run_columns &c, std::size_t guess) : c_(c) {
    for (std::size_t k = 0; k < full_layout.size(); ++k) {
      const field &f = full_layout[k];
      const bool text = f.type == field_type::text;
      const bool coded = text && c.forms[k] == text_form::codes;
      c.numbers.emplace_back(coded ? sizeof(std::int32_t) : text ? text_width(f) : f.size);
      c.values.emplace_back();
    }
    reserve(std::max<std::size_t>(guess, 1));
  }

  // The record numbered `index` among all records, its frame at `at`.
  void take(std::int64_t index, std::int64_t at, const unsigned char *bytes, std::size_t length) {
    const std::span<const unsigned char> record(bytes, length);
    if (tools::layout_of(record) != tools::layout_kind::full) return;
    // A full record shorter than the layout is read as though the rest
    // were zeros (its length column tells); one longer has its layout's
    // fields.
    if (length < format::full_record_size) {
      std::memcpy(padded_, bytes, length);
      std::memset(padded_ + length, 0, format::full_record_size - length);
      bytes = padded_;
    }
    if (c_.rows == capacity_) reserve(capacity_ * 2);
    const std::size_t row = c_.rows++;
    put(c_.index, row, index);
    put(c_.offset, row, at);
    put(c_.length, row, static_cast<std::int64_t>(length));
    take_fields(bytes, row, field_sequence{});
    const auto month = tools::load<std::int64_t>(bytes + full_layout[format::f_run_month].offset);
    const auto day = tools::load<std::int64_t>(bytes + full_layout[format::f_run_day].offset);
    const auto year = tools::load<std::int64_t>(bytes + full_layout[format::f_run_year].offset);
    put(c_.run_date, row, dates_.of(month, day, year));
  }

  // The coded columns' values.
  void finish() { finish_fields(field_sequence{}); }

 private:
  // Room for `rows` rows in every column.
  void reserve(std::size_t rows) {
    capacity_ = static_cast<std::size_t>(-1);
    for (column_bytes *b : {&c_.index, &c_.offset, &c_.length, &c_.run_date}) {
      b->reserve(rows);
      capacity_ = std::min(capacity_, b->capacity());
    }
    for (column_bytes &b : c_.numbers) {
      b.reserve(rows);
      capacity_ = std::min(capacity_, b.capacity());
    }
  }

  template <std::size_t... K>
  void finish_fields(std::index_sequence<K...>) {
    (finish_field<K>(), ...);
  }

  template <std::size_t K>
  void finish_field() {
    const auto &d = std::get<K>(dictionaries_);
    std::vector<std::string> &values = c_.values[K];
    for (std::size_t code = 0; code < d.size(); ++code) {
      const auto *key = reinterpret_cast<const char *>(d.key(static_cast<std::int32_t>(code)));
      std::string &text = values.emplace_back(key, key_size<K>);
      text.erase(text.find_last_not_of(' ') + 1);
    }
  }

  template <std::size_t... K>
  void take_fields(const unsigned char *r, std::size_t row, std::index_sequence<K...>) {
    (take_field<K>(r, row), ...);
  }

  template <std::size_t K>
  void take_field(const unsigned char *r, std::size_t row) {
    constexpr field f = full_layout[K];
    unsigned char *to = c_.numbers[K].row(row);
    if constexpr (f.type != field_type::text) {
      copy_bytes<f.size>(to, r + f.offset);
    } else {
      switch (c_.forms[K]) {
        case text_form::codes: {
          unsigned char characters[key_size<K>];
          characters_of<f.count>(r + f.offset, characters);
          const std::int32_t code = std::get<K>(dictionaries_).code_of(characters);
          std::memcpy(to, &code, sizeof code);
          break;
        }
        case text_form::characters:
          characters_of<f.count>(r + f.offset, to);
          blanks_to_nuls<key_size<K>>(to);
          break;
        case text_form::padded_characters: characters_of<f.count>(r + f.offset, to); break;
      }
    }
  }

  run_columns &c_;
  std::size_t capacity_ = 0;  // rows every column has room for
  dictionaries_by_field<field_sequence>::type dictionaries_;
  run_date_memo dates_;
  unsigned char padded_[format::full_record_size];
};

// The pages of the next stretch of the bytes walked in place, from `at`,
// mapped in one call rather than a fault at a time as the walk touches
// them (a tenth of the pass). Only advice: where the system has no such
// call or declines (a file cut short meanwhile), the pages come as they
// are touched. Returns the end of the stretch.
constexpr std::size_t map_ahead_bytes = std::size_t{64} << 20;

std::size_t map_ahead(const unsigned char *data, std::size_t size, std::size_t at) {
  const std::size_t end = std::min(size, at + map_ahead_bytes);
#ifdef MADV_POPULATE_READ
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(data + at);
  const std::uintptr_t first = from / page * page;
  ::madvise(reinterpret_cast<void *>(first), end - at + (from - first), MADV_POPULATE_READ);
#else
  (void)data;
#endif
  return end;
}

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
  std::size_t mapped = 0;  // bytes mapped ahead of the walk
  last = -1;
  for (std::size_t at = 0;; ++index) {
    if (index % stop_check_interval == 0 && kvdms_stop_requested() != 0) {
      stopped = true;
      return index;
    }
    if (at >= mapped && at < size) mapped = map_ahead(data, size, at);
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
