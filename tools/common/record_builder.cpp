/*
 * Fills a byte vector with values at the offsets that the layout tables give. The text, integer
 * and real setters look a field up in the full or short layout and pass it to a shared helper,
 * which checks its type and prepares the bytes; put then copies them, clipped to the record's
 * current size. Checks come before the copy, so a call that throws leaves the record as it was.
 * Setters return the builder for chaining, and a later write to the same bytes wins.
 */
#include "common/record_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "zacc/format/text_words.h"

namespace zacc::tools {

using format::field;
using format::field_type;

namespace {

void require(const field &f, field_type t, const char *what) {
  if (f.type != t) {
    throw std::invalid_argument(std::string(what) + ": field " + std::string(f.name) +
                                " has another type");
  }
}

std::size_t element_offset(const field &f, std::size_t index0) {
  // The limit is the field's own element count, not the record's size: a valid index beyond a
  // shortened end passes here and is clipped in put.
  if (index0 >= f.count) {
    throw std::out_of_range("element " + std::to_string(index0) + " of field " +
                            std::string(f.name));
  }
  return f.offset + index0 * format::element_size(f.type);
}

}  // namespace

record_builder::record_builder(std::size_t size) : bytes_(size, 0) {}

// Clipping is silent: an 8-byte value at offset 96 of a 100-byte record stores its first 4 bytes,
// and at offset 100 it stores nothing. The early return also keeps the subtraction below from
// wrapping.
void record_builder::put(std::size_t offset, const void *src, std::size_t n) {
  if (offset >= bytes_.size()) return;
  std::memcpy(bytes_.data() + offset, src, std::min(n, bytes_.size() - offset));
}

record_builder &record_builder::put_text(const field &f, std::string_view s) {
  require(f, field_type::text, "text");
  // The whole field is built here first, so that put can cut it to a short record; the field must
  // be no larger than a full record.
  unsigned char words[format::full_record_size];
  format::encode_text(s, std::span<unsigned char>(words, f.size));
  put(f.offset, words, f.size);
  return *this;
}

record_builder &record_builder::put_raw_text(const field &f, std::string_view b) {
  require(f, field_type::text, "raw_text");
  unsigned char words[format::full_record_size];
  std::memset(words, ' ', f.size);
  std::memcpy(words, b.data(), std::min(b.size(), f.size));
  put(f.offset, words, f.size);
  return *this;
}

record_builder &record_builder::put_integer(const field &f, std::int64_t v) {
  require(f, field_type::integer, "integer");
  put(f.offset, &v, sizeof v);
  return *this;
}

record_builder &record_builder::put_real(const field &f, double v) {
  require(f, field_type::real, "real");
  put(f.offset, &v, sizeof v);
  return *this;
}

record_builder &record_builder::text(format::full_field f, std::string_view s) {
  return put_text(format::full_layout[f], s);
}
record_builder &record_builder::raw_text(format::full_field f, std::string_view b) {
  return put_raw_text(format::full_layout[f], b);
}
record_builder &record_builder::integer(format::full_field f, std::int64_t v) {
  return put_integer(format::full_layout[f], v);
}
record_builder &record_builder::real(format::full_field f, double v) {
  return put_real(format::full_layout[f], v);
}
record_builder &record_builder::text(format::short_field f, std::string_view s) {
  return put_text(format::short_layout[f], s);
}
record_builder &record_builder::raw_text(format::short_field f, std::string_view b) {
  return put_raw_text(format::short_layout[f], b);
}
record_builder &record_builder::integer(format::short_field f, std::int64_t v) {
  return put_integer(format::short_layout[f], v);
}
record_builder &record_builder::real(format::short_field f, double v) {
  return put_real(format::short_layout[f], v);
}

record_builder &record_builder::element(format::full_field f, std::size_t index0, std::int64_t v) {
  const field &fd = format::full_layout[f];
  if (fd.type == field_type::int64s) {
    put(element_offset(fd, index0), &v, sizeof v);
  } else if (fd.type == field_type::int16s) {
    const std::size_t at = element_offset(fd, index0);
    // Without this check the cast would wrap: 40000 would be stored as -25536.
    if (v < std::numeric_limits<std::int16_t>::min() ||
        v > std::numeric_limits<std::int16_t>::max()) {
      throw std::out_of_range("value does not fit a 2-byte element of " + std::string(fd.name));
    }
    const auto narrow = static_cast<std::int16_t>(v);
    put(at, &narrow, sizeof narrow);
  } else {
    throw std::invalid_argument("element: field " + std::string(fd.name) +
                                " is not an integer array");
  }
  return *this;
}

record_builder &record_builder::element_real(format::full_field f, std::size_t index0, double v) {
  const field &fd = format::full_layout[f];
  require(fd, field_type::real32s, "element_real");
  const auto single = static_cast<float>(v);
  put(element_offset(fd, index0), &single, sizeof single);
  return *this;
}

// The field's type is not checked, and bytes beyond a short input keep their old values, where
// put_raw_text would blank them.
record_builder &record_builder::field_bytes(const field &f, std::span<const unsigned char> b) {
  put(f.offset, b.data(), std::min(b.size(), f.size));
  return *this;
}

record_builder &record_builder::byte(std::size_t offset, unsigned char v) {
  // An offset past the end throws here, where put would drop the write.
  if (offset >= bytes_.size()) throw std::out_of_range("byte offset beyond the record");
  bytes_[offset] = v;
  return *this;
}

record_builder &record_builder::resize(std::size_t n) {
  // Bytes cut off are lost: growing the record again brings zeros, not the old values.
  bytes_.resize(n, 0);
  return *this;
}

}  // namespace zacc::tools
