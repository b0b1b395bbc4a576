#include "run_columns.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "zacc/format/text_words.h"

namespace zacc::history {

namespace format = zacc::format;

namespace {

// A short-layout field that has no field of the same name in the full
// layout: only a short record holds it.
bool own_short_field(const format::field &f) {
  for (const format::field &g : format::full_layout)
    if (g.name == f.name) return false;
  return true;
}

column_type type_of(const format::field &f) {
  switch (f.type) {
    case format::field_type::integer: return column_type::integer;
    case format::field_type::real: return column_type::real;
    default: return column_type::text;  // text words, and arrays as JSON
  }
}

std::string_view about_type(const format::field &f) {
  switch (f.type) {
    case format::field_type::text:
      return "text words: the first four characters of each, trailing blanks trimmed";
    case format::field_type::integer: return "8-byte integer";
    case format::field_type::real: return "8-byte real";
    case format::field_type::int64s: return "JSON array of 8-byte integers";
    case format::field_type::int16s: return "JSON array of 2-byte integers";
    case format::field_type::real32s: return "JSON array of 4-byte reals";
  }
  return "";
}

std::vector<column> make_columns() {
  std::vector<column> c{
      {"source_id", column_type::integer, "the file (sources.source_id)"},
      {"record_offset", column_type::integer, "byte offset of the record's frame in the file"},
      {"record_index", column_type::integer, "the record's number in the file, from 0"},
      {"record_length", column_type::integer, "bytes of the record"},
      {"layout", column_type::text,
       "full or short, as the reports take it: full when record_kind (after the fill rule) is 1"},
      {"load_id", column_type::integer, "the load that added it (loads.load_id)"},
      {"run_date", column_type::text,
       "run_year, run_month, run_day as YYYY-MM-DD; null when no calendar date"},
  };
  for (const format::field &f : format::full_layout)
    c.push_back({std::string(f.name), type_of(f), about_type(f)});
  for (const format::field &f : format::short_layout)
    if (own_short_field(f))
      c.push_back({std::string(f.name), type_of(f), "short records only; null in full ones"});
  c.push_back({"raw", column_type::bytes, "the record's bytes as in the file"});
  return c;
}

template <class T>
T load(const unsigned char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// JSON array of the field's elements, written in place: each element
// takes at most 24 characters and its comma.
void append_array(std::string &out, const format::field &f, const unsigned char *at) {
  const std::size_t start = out.size();
  out.resize(start + 2 + f.count * 25);
  char *p = out.data() + start;
  char *const limit = out.data() + out.size();
  *p++ = '[';
  const std::size_t step = format::element_size(f.type);
  for (std::size_t k = 0; k < f.count; ++k, at += step) {
    if (k) *p++ = ',';
    switch (f.type) {
      case format::field_type::int64s:
        p = std::to_chars(p, limit, load<std::int64_t>(at)).ptr;
        break;
      case format::field_type::int16s:
        p = std::to_chars(p, limit, load<std::int16_t>(at)).ptr;
        break;
      case format::field_type::real32s: {
        const float v = load<float>(at);
        if (v == 0.0f && !std::signbit(v)) {
          *p++ = '0';
        } else if (v != v || v - v != 0.0f) {
          std::memcpy(p, "null", 4);  // JSON has no NaN or infinity; raw keeps them
          p += 4;
        } else {
          p = std::to_chars(p, limit, v).ptr;
        }
        break;
      }
      default: break;
    }
  }
  *p++ = ']';
  out.resize(static_cast<std::size_t>(p - out.data()));
}

// The short layout's fields of its own, in its order.
const std::vector<const format::field *> &own_short_fields() {
  static const std::vector<const format::field *> fields = [] {
    std::vector<const format::field *> v;
    for (const format::field &f : format::short_layout)
      if (own_short_field(f)) v.push_back(&f);
    return v;
  }();
  return fields;
}

}  // namespace

const std::vector<column> &run_columns() {
  static const std::vector<column> columns = make_columns();
  return columns;
}

std::string iso_date(std::int64_t year, std::int64_t month, std::int64_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return {};
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return {};
  std::string out = "0000-00-00";
  auto digits = [&](std::size_t end, std::int64_t v) {
    for (std::size_t k = end; v > 0; v /= 10) out[--k] = static_cast<char>('0' + v % 10);
  };
  digits(4, year);
  digits(7, month);
  digits(10, day);
  return out;
}

void append_words_text(std::string &out, std::span<const unsigned char> words) {
  const std::size_t start = out.size();
  auto plain = [](unsigned char c) { return c >= 0x20 && c <= 0x7e && c != '\\'; };
  auto put = [&](unsigned char c, bool as_is) {
    if (as_is && plain(c)) {
      out += static_cast<char>(c);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  };
  for (std::size_t at = 0; at < words.size(); at += format::text_word_size) {
    const auto word = words.subspan(at, format::text_word_size);
    const bool odd_tail = !format::is_blank(word.subspan(format::text_word_chars));
    static_assert(format::text_word_chars == 4);
    if (!odd_tail && plain(word[0]) && plain(word[1]) && plain(word[2]) && plain(word[3])) {
      // The usual word: its characters as they are, at once.
      out.append(reinterpret_cast<const char *>(word.data()), format::text_word_chars);
      continue;
    }
    const std::size_t n = odd_tail ? format::text_word_size : format::text_word_chars;
    for (std::size_t i = 0; i < n; ++i) put(word[i], i < format::text_word_chars);
  }
  while (out.size() > start && out.back() == ' ') out.pop_back();
}

void run_row::put_text(std::span<const unsigned char> words) {
  const std::size_t start = text_.size();
  append_words_text(text_, words);
  text_at_.emplace_back(used_, start);
  values_[used_++] = {value::text, 0, 0, {}};
}

void run_row::make(std::int64_t source_id, std::int64_t offset, std::int64_t index,
                   std::span<const unsigned char> raw,
                   std::span<const unsigned char, format::full_record_size> filled,
                   std::int64_t load_id) {
  values_.resize(run_columns().size());
  used_ = 0;
  text_.clear();
  text_at_.clear();
  // As the reports' scan takes it: by the buffer's record_kind, which a
  // record too short to hold one keeps from the record before.
  const bool full =
      load<std::int64_t>(filled.data() + format::full_layout[format::f_record_kind].offset) ==
      format::full_record_kind;
  auto put = [&](const value &v) { values_[used_++] = v; };
  auto integer = [&](std::int64_t v) { put({value::integer, v, 0, {}}); };
  auto field_integer = [&](format::full_field f) {
    return load<std::int64_t>(filled.data() + format::full_layout[f].offset);
  };
  integer(source_id);
  integer(offset);
  integer(index);
  integer(static_cast<std::int64_t>(raw.size()));
  put({value::text, 0, 0, full ? "full" : "short"});
  integer(load_id);
  const std::string date =
      iso_date(field_integer(format::f_run_year), field_integer(format::f_run_month),
               field_integer(format::f_run_day));
  if (date.empty()) {
    put({});
  } else {
    text_at_.emplace_back(used_, text_.size());
    text_ += date;
    put({value::text, 0, 0, {}});
  }
  for (const format::field &f : format::full_layout) {
    const unsigned char *at = filled.data() + f.offset;
    switch (f.type) {
      case format::field_type::text: put_text({at, f.size}); break;
      case format::field_type::integer: integer(load<std::int64_t>(at)); break;
      case format::field_type::real: put({value::real, 0, load<double>(at), {}}); break;
      default:
        text_at_.emplace_back(used_, text_.size());
        append_array(text_, f, at);
        put({value::text, 0, 0, {}});
        break;
    }
  }
  for (const format::field *g : own_short_fields()) {
    const format::field &f = *g;
    if (full || f.offset + f.size > raw.size()) {
      put({});
    } else if (f.type == format::field_type::real) {
      put({value::real, 0, load<double>(raw.data() + f.offset), {}});
    } else {
      integer(load<std::int64_t>(raw.data() + f.offset));
    }
  }
  put({value::bytes, 0, 0, {reinterpret_cast<const char *>(raw.data()), raw.size()}});
  // The texts' places are known only now that text_ has stopped growing.
  for (std::size_t k = 0; k < text_at_.size(); ++k) {
    const std::size_t end = k + 1 < text_at_.size() ? text_at_[k + 1].second : text_.size();
    values_[text_at_[k].first].s =
        std::string_view(text_).substr(text_at_[k].second, end - text_at_[k].second);
  }
}

}  // namespace zacc::history
