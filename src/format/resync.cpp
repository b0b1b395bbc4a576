#include "zacc/format/resync.h"

namespace zacc::format {

bool plausible_frame(std::span<const unsigned char> data, std::size_t at, std::size_t &next) {
  const std::size_t size = data.size();
  if (at >= size || size - at < 2 * marker_size) return false;
  const std::int32_t head = load_marker(data.data() + at);
  if (head <= 0 || static_cast<std::size_t>(head) > largest_written_record) return false;
  const auto length = static_cast<std::size_t>(head);
  if (length > size - at - 2 * marker_size) return false;
  if (load_marker(data.data() + at + marker_size + length) != head) return false;
  next = at + 2 * marker_size + length;
  return true;
}

std::size_t resync_offset(std::span<const unsigned char> data, std::size_t from) {
  const std::size_t size = data.size();
  for (std::size_t at = from; at < size; ++at) {
    std::size_t next = 0;
    if (!plausible_frame(data, at, next)) continue;
    std::size_t after = 0;
    if (next == size || plausible_frame(data, next, after)) return at;
  }
  return size;
}

frame salvage_walk::next() {
  dropped_.reset();
  const auto drop = [this](std::size_t first, std::size_t end) {
    if (dropped_ && dropped_->last + 1 == first) {
      dropped_->last = end - 1;
    } else {
      dropped_ = dropped_range{first, end - 1};
    }
  };
  for (;;) {
    const frame f = read_frame(data_, at_);
    if (f.outcome == frame_outcome::end) return f;
    if (f.outcome == frame_outcome::record && f.length > 0) {
      record_offset_ = at_;
      at_ = f.next;
      return f;
    }
    if (f.outcome == frame_outcome::damaged && f.being_written) {
      incomplete_ = at_;
      at_ = data_.size();
      return frame{};
    }
    const std::size_t resume = resync_offset(data_, at_ + 1);
    drop(at_, resume);
    at_ = resume;
  }
}

}  // namespace zacc::format
