#include "common/framing_reader.h"

#include <algorithm>
#include <limits>

#include "common/framing.h"

namespace zacc::tools {

namespace {
// Payload is read in pieces that start small and at most double the bytes
// already read, up to a ceiling, so that the buffer follows the bytes
// actually present rather than the length a marker claims: a small file
// claiming 2 GiB costs a few KiB, not a megabyte.
constexpr std::size_t first_piece = std::size_t{1} << 12;
constexpr std::size_t max_piece = std::size_t{1} << 20;
}  // namespace

std::size_t framing_reader::read_bytes(unsigned char *to, std::size_t n) {
  const std::size_t got = std::fread(to, 1, n, in_);
  offset_ += got;
  return got;
}

frame_status framing_reader::damaged(const char *reason) {
  const bool io_error = std::ferror(in_) != 0;
  reason_ = io_error ? "read error" : reason;
  record_size_ = 0;
  final_ = io_error ? frame_status::read_error : frame_status::damaged;
  return final_;
}

bool framing_reader::read_payload(std::size_t n) {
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

frame_status framing_reader::next() {
  if (final_ != frame_status::record) return final_;
  record_offset_ = offset_;
  record_size_ = 0;
  bool first = true;
  for (;;) {
    unsigned char marker[marker_size];
    const std::size_t got = read_bytes(marker, marker_size);
    if (got == 0 && first) {
      if (std::ferror(in_)) return damaged("");
      final_ = frame_status::end;
      return final_;
    }
    if (got != marker_size) {
      return damaged(first ? "incomplete length marker" : "missing continuation subrecord");
    }
    const std::int32_t head = load_marker(marker);
    if (head == std::numeric_limits<std::int32_t>::min()) return damaged("bad length marker");
    const bool more = head < 0;
    const auto length = static_cast<std::size_t>(more ? -head : head);
    if (record_size_ > std::numeric_limits<std::size_t>::max() - length) {
      return damaged("record too large");
    }
    if (!read_payload(length)) return damaged("record runs past end of file");
    if (read_bytes(marker, marker_size) != marker_size) {
      return damaged("missing trailing length marker");
    }
    const std::int32_t tail = load_marker(marker);
    const auto len32 = static_cast<std::int32_t>(length);
    if (tail != (first ? len32 : -len32)) {
      return damaged("trailing length marker does not match");
    }
    first = false;
    if (!more) return frame_status::record;
  }
}

}  // namespace zacc::tools
