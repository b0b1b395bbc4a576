#include "zacc/accounting/record_fill.h"

#include "accounting/record_buffer.h"

namespace zacc::accounting {

struct record_fill::state {
  record_buffer buffer;
};

record_fill::record_fill() : state_(std::make_unique<state>()) {}
record_fill::~record_fill() = default;

void record_fill::clear() { state_->buffer.clear(); }

std::span<const unsigned char, format::full_record_size> record_fill::take(
    const unsigned char *bytes, std::int64_t length) {
  record_buffer &b = state_->buffer;
  // Not stable: the buffer keeps its own copy, contiguous in its storage.
  const record_view record{bytes, length, false};
  b.read_full(record);
  if (b.integer(f_record_kind) != full_record_kind) b.read_short(record);
  b.keep_copy();
  return std::span<const unsigned char, format::full_record_size>(b.field_bytes(f_logon_id),
                                                                  format::full_record_size);
}

}  // namespace zacc::accounting
