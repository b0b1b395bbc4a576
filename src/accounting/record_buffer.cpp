#include "accounting/record_buffer.h"

#include <algorithm>

namespace zacc::accounting {

namespace {

bool wholly_inside(const field &f, std::int64_t length) {
  return length >= 0 && static_cast<std::uint64_t>(length) >= f.offset + f.size;
}

}  // namespace

void record_buffer::clear() {
  storage_.fill(0);
  characteristics_.fill(0);
  resource_usage_.fill(0);
  resource_units_.fill(0.0f);
  referred_ = nullptr;
  stored_to_ = full_record_size;
}

int record_buffer::read_full_copied(const record_view &record) {
  const bool complete = record.length >= static_cast<std::int64_t>(full_record_size);
  if (complete) {
    referred_ = nullptr;
    stored_to_ = full_record_size;
    std::memcpy(bytes(), record.bytes, full_record_size);
  } else {
    // The fields it covers lie in record order from the start; those past
    // them stay as they are, in the storage or the record referred to.
    std::size_t filled = 0;
    for (const field &f : full_layout) {
      if (!wholly_inside(f, record.length)) break;
      std::memcpy(bytes() + f.offset, record.bytes + f.offset, f.size);
      filled = f.offset + f.size;
    }
    if (referred_) stored_to_ = std::max(stored_to_, filled);
  }
  if (host_word_target_ && wholly_inside(full_layout[f_host_word], record.length)) {
    std::memcpy(host_word_target_, record.bytes + full_layout[f_host_word].offset,
                sizeof(std::int64_t));
  }
  return complete ? 0 : 1;
}

void record_buffer::read_short(const record_view &record) {
  own();
  // Fields shared with the full layout by name occupy the same storage; the
  // short layout's own fields are read by nothing and have none.
  for (std::size_t i = 0; i < short_layout.size(); ++i) {
    const field &f = short_layout[i];
    if (!wholly_inside(f, record.length)) break;
    const unsigned char *from = record.bytes + f.offset;
    switch (static_cast<short_field>(i)) {
      case s_logon_id: std::memcpy(bytes() + full_layout[f_logon_id].offset, from, f.size); break;
      case s_date_text: std::memcpy(bytes() + full_layout[f_date_text].offset, from, f.size); break;
      case s_time_text: std::memcpy(bytes() + full_layout[f_time_text].offset, from, f.size); break;
      case s_short_word_1:
      case s_short_word_2:
      case s_short_word_3:
      case s_short_value:
      case short_field_count: break;
    }
  }
}

const std::int64_t *record_buffer::characteristics() {
  std::memcpy(characteristics_.data(), field_bytes(f_characteristics), sizeof characteristics_);
  return characteristics_.data();
}

// The field in place when its elements are aligned where it lies (as in
// most records of a file), else a copy.
const std::int16_t *record_buffer::resource_usage() {
  const unsigned char *at = field_bytes(f_resource_usage);
  if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::int16_t) == 0)
    return reinterpret_cast<const std::int16_t *>(at);
  std::memcpy(resource_usage_.data(), at, sizeof resource_usage_);
  return resource_usage_.data();
}

const float *record_buffer::resource_units() {
  const unsigned char *at = field_bytes(f_resource_units);
  if (reinterpret_cast<std::uintptr_t>(at) % alignof(float) == 0)
    return reinterpret_cast<const float *>(at);
  std::memcpy(resource_units_.data(), at, sizeof resource_units_);
  return resource_units_.data();
}

}  // namespace zacc::accounting
