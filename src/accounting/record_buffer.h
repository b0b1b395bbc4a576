// The one record buffer: every record is read into it, and a read fills the
// fields lying wholly inside the record and leaves the others as earlier
// records left them. Fields are whole items (a text field, an integer, a
// real or a whole array).
//
// A record that covers the whole full layout and whose bytes stay valid is
// not copied: the buffer refers to it until something needs the storage
// (a short-layout re-read, or a write into a field). A shorter record read
// after it fills the fields it covers in the storage, and the fields past
// those stay where the record referred to has them.
#ifndef ZACC_ACCOUNTING_RECORD_BUFFER_H
#define ZACC_ACCOUNTING_RECORD_BUFFER_H

#include <array>
#include <cstdint>
#include <cstring>

#include "accounting/accounting_channel.h"
#include "zacc/format/record_layout.h"

namespace zacc::accounting {

// The record is the format module's; the scan speaks of its fields and
// rules by their names.
using namespace zacc::format;

// Asks for the bytes of a full record to be brought into the cache, ahead
// of reading them; `bytes` need not be aligned.
inline void prefetch_full_record(const unsigned char *bytes) {
#if defined(__GNUC__)
  constexpr std::size_t cache_line = 64;
  for (std::size_t at = 0; at < full_record_size; at += cache_line) __builtin_prefetch(bytes + at);
  __builtin_prefetch(bytes + full_record_size - 1);
#else
  (void)bytes;
#endif
}

class record_buffer {
 public:
  // `host_word_target` receives the host word of every full read that
  // reaches it; may be null.
  record_buffer() = default;
  explicit record_buffer(std::int64_t *host_word_target) : host_word_target_(host_word_target) {}

  // All fields zero bytes, as at the start of a call.
  void clear();
  void set_host_word_target(std::int64_t *target) { host_word_target_ = target; }

  // Full-layout read. Returns the read status: 0 when every field was
  // filled, 1 when the record was shorter than the full layout.
  int read_full(const record_view &record) {
    // Most records: whole, in place, and only referred to.
    if (record.stable && record.length >= static_cast<std::int64_t>(full_record_size)) [[likely]] {
      referred_ = record.bytes;
      stored_to_ = 0;
      if (host_word_target_)
        std::memcpy(host_word_target_, record.bytes + full_layout[f_host_word].offset,
                    sizeof(std::int64_t));
      return 0;
    }
    return read_full_copied(record);
  }
  // Short-layout re-read of the same record; its status is of no interest.
  void read_short(const record_view &record);

  const unsigned char *field_bytes(full_field f) const {
    const std::size_t at = full_layout[f].offset;
    return (at < stored_to_ ? stored() : referred_) + at;
  }
  std::int64_t integer(full_field f) const {
    std::int64_t v;
    std::memcpy(&v, field_bytes(f), sizeof v);
    return v;
  }
  double real(full_field f) const {
    double v;
    std::memcpy(&v, field_bytes(f), sizeof v);
    return v;
  }
  void set_real(full_field f, double v) {
    own();
    std::memcpy(bytes() + full_layout[f].offset, &v, sizeof v);
  }

  // Copies the record the buffer refers to, so that it no longer depends on
  // the record's bytes staying where they are.
  void keep_copy() { own(); }
  // The full layout as the buffer holds it, into `to` (full_record_size
  // bytes): a record shorter than the layout with the fields it did not
  // reach as earlier records left them.
  void copy_full_layout(unsigned char *to) const {
    if (!referred_) {
      std::memcpy(to, stored(), full_record_size);
      return;
    }
    std::memcpy(to, stored(), stored_to_);
    std::memcpy(to + stored_to_, referred_ + stored_to_, full_record_size - stored_to_);
  }

  // The array fields typed: in place or copies, valid until the next read
  // or call.
  const std::int64_t *characteristics();
  const std::int16_t *resource_usage();
  const float *resource_units();
  // Text words of the buffer, for printing: valid until the next read.
  const char *text_field(full_field f) const {
    return reinterpret_cast<const char *>(field_bytes(f));
  }

 private:
  unsigned char *bytes() { return reinterpret_cast<unsigned char *>(storage_.data()); }
  const unsigned char *stored() const {
    return reinterpret_cast<const unsigned char *>(storage_.data());
  }
  int read_full_copied(const record_view &record);
  void own() {
    if (referred_) {
      std::memcpy(bytes() + stored_to_, referred_ + stored_to_, full_record_size - stored_to_);
      referred_ = nullptr;
      stored_to_ = full_record_size;
    }
  }

  std::array<std::int64_t, full_record_size / 8> storage_{};
  std::array<std::int64_t, 40> characteristics_{};
  std::array<std::int16_t, 100> resource_usage_{};
  std::array<float, 100> resource_units_{};
  const unsigned char *referred_ = nullptr;  // a stable full-size record not yet copied
  // Fields starting before this lie in the storage, the others in the
  // record referred to: the whole record when none is.
  std::size_t stored_to_ = full_record_size;
  std::int64_t *host_word_target_ = nullptr;
};

}  // namespace zacc::accounting

#endif
