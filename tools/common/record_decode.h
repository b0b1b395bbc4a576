// Reading fields back out of one record's bytes: which layout a record
// has, which fields it holds whole, and the values at a field's offset.
#ifndef ZACC_TOOLS_COMMON_RECORD_DECODE_H
#define ZACC_TOOLS_COMMON_RECORD_DECODE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "zacc/format/record_layout.h"

namespace zacc::tools {

enum class layout_kind { full, short_layout };

// The layout a record is read in: full when record_kind is 1. A record too
// short to hold record_kind (under 112 bytes) cannot be a run record that
// the reports use, and is taken as short.
layout_kind layout_of(std::span<const unsigned char> record);

std::span<const format::field> layout_fields(layout_kind k);
const char *layout_name(layout_kind k);  // "full" or "short"
std::size_t layout_size(layout_kind k);

// How many leading fields of `layout` lie wholly within `size` bytes.
std::size_t whole_field_count(std::span<const format::field> layout, std::size_t size);

// Whether a record of this size holds field `f` whole.
inline bool holds(std::span<const unsigned char> record, const format::field &f) {
  return f.offset + f.size <= record.size();
}

template <class T>
T load(const unsigned char *p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline std::int64_t load_integer(std::span<const unsigned char> record, const format::field &f) {
  return load<std::int64_t>(record.data() + f.offset);
}

}  // namespace zacc::tools

#endif
