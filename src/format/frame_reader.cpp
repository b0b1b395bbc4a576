#include "zacc/format/frame_reader.h"

#include <algorithm>

namespace zacc::format {

namespace {
// Payload is read in pieces that start small and at most double the bytes
// already read, up to a ceiling, so that the buffer follows the bytes
// actually present rather than the length a marker claims: a small file
// claiming 2 GiB costs a few KiB, not a megabyte.
constexpr std::size_t first_piece = std::size_t{1} << 12;
constexpr std::size_t max_piece = std::size_t{1} << 20;
}  // namespace

std::size_t frame_reader::read_bytes(unsigned char *to, std::size_t n) {
  const std::size_t got = std::fread(to, 1, n, in_);
  offset_ += got;
  return got;
}

frame_status frame_reader::damaged(frame_damage d, bool cut_by_end, bool being_written) {
  const bool io_error = std::ferror(in_) != 0;
  damage_ = io_error ? frame_damage::read_error : d;
  cut_by_end_ = !io_error && cut_by_end;
  record_size_ = 0;
  final_ = io_error          ? frame_status::read_error
           : being_written ? frame_status::incomplete
                           : frame_status::damaged;
  return final_;
}

bool frame_reader::read_payload(std::size_t n) {
  while (n > 0) {
    const std::size_t piece = std::min({n, max_piece, std::max(first_piece, record_size_)});
    if (buffer_.size() < record_size_ + piece) buffer_.resize(record_size_ + piece);
    const std::size_t got = read_bytes(buffer_.data() + record_size_, piece);
    record_size_ += got;
    if (got != piece) return false;
    n -= piece;
  }
  return true;
}

frame_status frame_reader::next() {
  if (final_ != frame_status::record) return final_;
  record_offset_ = offset_;
  record_size_ = 0;
  bool first = true;
  for (;;) {
    unsigned char marker[marker_size];
    const std::size_t got = read_bytes(marker, marker_size);
    if (got == 0 && first) {
      if (std::ferror(in_)) return damaged(frame_damage::read_error);
      final_ = frame_status::end;
      return final_;
    }
    if (got == 0) return damaged(frame_damage::bad_continuation, true);
    if (got != marker_size)
      return damaged(frame_damage::truncated_length_marker, true, first && written_in_part(nullptr));
    const std::int32_t head = load_marker(marker);
    if (const frame_damage d = check_head(head); d != frame_damage::none) return damaged(d);
    const std::size_t length = payload_length(head);
    const bool in_part = first && written_in_part(&head);
    if (!read_payload(length)) return damaged(frame_damage::length_past_end, true, in_part);
    if (read_bytes(marker, marker_size) != marker_size)
      return damaged(frame_damage::truncated_tail_marker, true, in_part);
    if (const frame_damage d = check_tail(load_marker(marker), length, first);
        d != frame_damage::none)
      return damaged(d);
    first = false;
    if (head >= 0) return frame_status::record;
  }
}

}  // namespace zacc::format
