/*
 * Writes a record as one JSON object and rebuilds the record's bytes from such an object. Writing
 * walks the fields that lie wholly in the record and puts the remaining bytes into "extra" as hex.
 * Reading settles the layout, the extra bytes and the length first, because they decide where
 * fields may lie, then fills a zeroed buffer field by field. Errors in reading are thrown as
 * std::runtime_error through fail and bad_field.
 */
#include "record_json.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/record_decode.h"
#include "field_text.h"
#include "value_text.h"
#include "zacc/format/text_words.h"

namespace zacc::acct {

using format::field;
using format::field_type;
using nlohmann::json;

namespace {

void append_hex_member(std::string &out, std::span<const unsigned char> b) {
  out += "\"hex\":\"";
  append_hex(out, b);
  out += '"';
}

// Text that is not plain is written both readable and as hex; put_field reads such an object back
// from the hex alone.
void append_field_json(std::string &out, const field &f, std::span<const unsigned char> b) {
  if (f.type == field_type::text) {
    thread_local std::string text;
    text.clear();
    if (format::is_plain_text(b)) {
      format::append_trimmed_text(b, text);
      append_json_string(out, text);
    } else {
      append_rendered_text(text, b);
      out += "{\"text\":";
      append_json_string(out, text);
      out += ',';
      append_hex_member(out, b);
      out += '}';
    }
    return;
  }
  const bool array = f.type != field_type::integer && f.type != field_type::real;
  // Remembered so that a failed attempt can be cut off again, the opening bracket and any elements
  // already written included, before the hex object takes its place.
  const std::size_t start = out.size();
  if (array) out += '[';
  if (append_plain_value(out, f, b, ',')) {
    if (array) out += ']';
    return;
  }
  out.resize(start);
  out += '{';
  append_hex_member(out, b);
  out += '}';
}

}  // namespace

void append_record_json(std::string &out, std::uint64_t index, std::uint64_t offset,
                        std::span<const unsigned char> record) {
  const tools::layout_kind kind = tools::layout_of(record);
  const auto layout = tools::layout_fields(kind);
  const std::size_t whole = tools::whole_field_count(layout, record.size());
  out += "{\"index\":";
  append_integer(out, static_cast<std::int64_t>(index));
  out += ",\"offset\":";
  append_integer(out, static_cast<std::int64_t>(offset));
  out += ",\"length\":";
  append_integer(out, static_cast<std::int64_t>(record.size()));
  out += ",\"layout\":\"";
  out += tools::layout_name(kind);
  out += '"';
  std::size_t end = 0;
  for (std::size_t i = 0; i < whole; ++i) {
    const field &f = layout[i];
    out += ",\"";
    out += f.name;
    out += "\":";
    append_field_json(out, f, record.subspan(f.offset, f.size));
    // Ends up just past the last whole field, or at 0 when there is none, so "extra" starts
    // exactly where the fields stop.
    end = f.offset + f.size;
  }
  if (end < record.size()) {
    out += ",\"extra\":\"";
    append_hex(out, record.subspan(end));
    out += '"';
  }
  out += '}';
}

// ---- Reading a line back -------------------------------------------------

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::runtime_error(what); }

[[noreturn]] void bad_field(const field &f, const char *expected) {
  fail("field " + std::string(f.name) + ": expected " + expected);
}

// The digits must fill the field exactly: 8 bytes take 16 digits. Other members, such as "text",
// are ignored, so editing the text beside a hex changes nothing.
void put_hex(const field &f, const json &v, unsigned char *to) {
  const auto it = v.find("hex");
  if (it == v.end() || !it->is_string()) bad_field(f, "{\"hex\": \"...\"}");
  const auto &hex = it->get_ref<const std::string &>();
  if (!parse_hex(hex, {to, f.size})) {
    fail("field " + std::string(f.name) + ": hex must be " + std::to_string(2 * f.size) +
         " hex digits");
  }
}

// The JSON parser stores 5 as unsigned and -5 as signed, so both forms are accepted. Unsigned
// values above the largest int64 are refused rather than wrapped to negative ones, and so are
// reals such as 5.0.
std::int64_t integer_of(const field &f, const json &v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
  }
  bad_field(f, "an integer of 8 bytes");
}

// Integers pass too: 5 is read as 5.0.
double real_of(const field &f, const json &v) {
  if (!v.is_number()) bad_field(f, "a number");
  return v.get<double>();
}

// Copies exactly sizeof(T) bytes in the machine's byte order, so callers convert to the field's
// width first. memcpy is used because `to` need not be aligned for T.
template <class T>
void store(unsigned char *to, T v) {
  std::memcpy(to, &v, sizeof v);
}

void put_elements(const field &f, const json &v, unsigned char *to) {
  // The count must match exactly, since a shorter array would leave elements at zero unnoticed and
  // a longer one would lose some.
  if (!v.is_array() || v.size() != f.count) {
    fail("field " + std::string(f.name) + ": expected an array of " + std::to_string(f.count) +
         " numbers");
  }
  for (std::size_t i = 0; i < f.count; ++i) {
    const json &e = v[i];
    switch (f.type) {
      case field_type::int64s: store(to + 8 * i, integer_of(f, e)); break;
      case field_type::int16s: {
        const std::int64_t x = integer_of(f, e);
        // Checked before the cast, which would otherwise turn 40000 into -25536.
        if (x < std::numeric_limits<std::int16_t>::min() ||
            x > std::numeric_limits<std::int16_t>::max()) {
          bad_field(f, "integers of 2 bytes");
        }
        store(to + 2 * i, static_cast<std::int16_t>(x));
        break;
      }
      default: store(to + 4 * i, static_cast<float>(real_of(f, e))); break;
    }
  }
}

void put_field(const field &f, const json &v, unsigned char *to) {
  // Comes before the switch so that the hex form works for every type.
  if (v.is_object()) return put_hex(f, v, to);
  switch (f.type) {
    case field_type::text: {
      if (!v.is_string()) bad_field(f, "a string");
      const auto &s = v.get_ref<const std::string &>();
      const std::size_t chars = f.count * format::text_word_chars;
      // Counts bytes, not code points, so a character outside ASCII uses up more than one place.
      if (s.size() > chars) {
        fail("field " + std::string(f.name) + ": text longer than " + std::to_string(chars) +
             " characters");
      }
      format::encode_text(s, {to, f.size});
      break;
    }
    case field_type::integer: store(to, integer_of(f, v)); break;
    case field_type::real: store(to, real_of(f, v)); break;
    default: put_elements(f, v, to); break;
  }
}

// These members describe the record as a whole and are no fields of a layout. "index" and "offset"
// are accepted but have no effect on the bytes.
bool is_frame_member(const std::string &key) {
  return key == "index" || key == "offset" || key == "length" || key == "layout" || key == "extra";
}

}  // namespace

void record_from_json(const json &line, std::vector<unsigned char> &out) {
  if (!line.is_object()) fail("expected a JSON object");

  const auto layout_it = line.find("layout");
  if (layout_it == line.end() || !layout_it->is_string()) {
    fail("missing \"layout\": \"full\" or \"short\"");
  }
  const auto &layout_text = layout_it->get_ref<const std::string &>();
  tools::layout_kind kind;
  if (layout_text == "full") {
    kind = tools::layout_kind::full;
  } else if (layout_text == "short") {
    kind = tools::layout_kind::short_layout;
  } else {
    fail("layout \"" + layout_text + "\" is neither \"full\" nor \"short\"");
  }
  const auto layout = tools::layout_fields(kind);

  std::vector<unsigned char> extra;
  if (const auto it = line.find("extra"); it != line.end()) {
    if (!it->is_string()) fail("\"extra\" must be a string of hex digits");
    const auto &hex = it->get_ref<const std::string &>();
    // Two digits make a byte. An odd number of digits is rounded down here, and parse_hex is left
    // to judge the text against that size.
    extra.resize(hex.size() / 2);
    if (!parse_hex(hex, extra)) fail("\"extra\" must be a string of hex digits");
  }

  // Without a "length" the record is a full layout followed by the extra bytes. A given length
  // replaces this, which allows records cut short.
  std::size_t length = tools::layout_size(kind) + extra.size();
  if (const auto it = line.find("length"); it != line.end()) {
    if (!it->is_number_unsigned()) fail("\"length\" must be a non-negative integer");
    const auto n = it->get<std::uint64_t>();
    // Limits the size before the buffer is allocated.
    if (n > std::numeric_limits<std::int32_t>::max()) fail("\"length\" is too large");
    length = static_cast<std::size_t>(n);
  }
  // Must come before the subtraction, which is unsigned and would wrap around.
  if (extra.size() > length) fail("\"extra\" is longer than the record");
  const std::size_t extra_at = length - extra.size();

  // Fields the line does not name stay zero, as do bytes between the last field and the extra
  // ones. Earlier contents of `out` are dropped; a failure further down leaves it partly filled.
  out.assign(length, 0);
  for (const auto &[key, value] : line.items()) {
    if (is_frame_member(key)) continue;
    // The name is captured by an initializer: clang before 16 cannot capture a
    // structured binding.
    const auto f = std::find_if(layout.begin(), layout.end(),
                                [&name = key](const field &x) { return x.name == name; });
    if (f == layout.end()) fail("no field \"" + key + "\" in the " + layout_text + " layout");
    // With a length of 100 and 4 extra bytes, fields must end by 96, so one at offset 92 with 8
    // bytes is refused. This also keeps put_field's writes inside the buffer.
    if (f->offset + f->size > extra_at) {
      fail("field " + key + " does not lie before the extra bytes within the record length");
    }
    put_field(*f, value, out.data() + f->offset);
  }
  std::copy(extra.begin(), extra.end(), out.begin() + static_cast<std::ptrdiff_t>(extra_at));
}

}  // namespace zacc::acct
