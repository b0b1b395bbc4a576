// Builds the bytes of one accounting record field by field, from the layout
// table that the library reads with. Used by the tools to write files and by
// the tests as a fixture writer.
//
// Every setter checks that the field has the type it writes and throws
// std::invalid_argument (wrong type) or std::out_of_range (element index or
// value that does not fit): a fixture written wrongly should fail loudly.
// Writes are clipped to the record's current size, so a record made shorter
// with resize() keeps exactly the bytes it still covers.
#ifndef ZACC_TOOLS_COMMON_RECORD_BUILDER_H
#define ZACC_TOOLS_COMMON_RECORD_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zacc/format/record_layout.h"

namespace zacc::tools {

class record_builder {
 public:
  // A record of `size` zero bytes.
  explicit record_builder(std::size_t size = format::full_record_size);

  // Four characters per text word followed by four blanks; `s` is blank
  // padded and cut to the field's 4 characters per word.
  record_builder &text(format::full_field f, std::string_view s);
  // The field's exact bytes (8 per word); bytes not given are blanks.
  record_builder &raw_text(format::full_field f, std::string_view bytes8);
  record_builder &integer(format::full_field f, std::int64_t v);
  record_builder &real(format::full_field f, double v);
  // Element `index0` (from 0) of an int64s or int16s array.
  record_builder &element(format::full_field f, std::size_t index0, std::int64_t v);
  // Element `index0` (from 0) of a real32s array, stored as a single.
  record_builder &element_real(format::full_field f, std::size_t index0, double v);

  record_builder &text(format::short_field f, std::string_view s);
  record_builder &raw_text(format::short_field f, std::string_view bytes8);
  record_builder &integer(format::short_field f, std::int64_t v);
  record_builder &real(format::short_field f, double v);

  // Any field: the given bytes at the field's offset, cut to the field.
  record_builder &field_bytes(const format::field &f, std::span<const unsigned char> b);
  // One byte anywhere in the record (for damaging fixtures).
  record_builder &byte(std::size_t offset, unsigned char v);
  // Truncate, or extend with zero bytes.
  record_builder &resize(std::size_t n);

  std::span<const unsigned char> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  record_builder &put_text(const format::field &f, std::string_view s);
  record_builder &put_raw_text(const format::field &f, std::string_view b);
  record_builder &put_integer(const format::field &f, std::int64_t v);
  record_builder &put_real(const format::field &f, double v);
  void put(std::size_t offset, const void *src, std::size_t n);

  std::vector<unsigned char> bytes_;
};

}  // namespace zacc::tools

#endif
