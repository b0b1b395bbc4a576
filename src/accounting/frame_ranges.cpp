#include "zacc/accounting/frame_ranges.h"

#include "zacc/format/record_layout.h"

namespace zacc::accounting {

namespace {

// Ranges per thread, taken in file order; ranges are not made smaller than
// this.
constexpr std::size_t ranges_per_thread = 4;
constexpr std::size_t least_range = std::size_t{4} << 20;
// Frames that must follow one another for a range's first frame to count
// as found, none longer than this: a guess at a marker inside a record then
// looks only nearby.
constexpr int frames_to_agree = 4;
constexpr std::size_t longest_guessed_frame = std::size_t{1} << 16;

constexpr std::size_t none = static_cast<std::size_t>(-1);

// Whether `count` well-formed single-subrecord frames follow one another
// from `at`.
bool frames_from(std::span<const unsigned char> data, std::size_t at, int count) {
  for (int k = 0; k < count && at < data.size(); ++k) {
    if (data.size() - at < 2 * format::marker_size) return false;
    const std::int32_t head = format::load_marker(data.data() + at);
    if (head < 0) return false;
    const auto length = static_cast<std::size_t>(head);
    if (length > longest_guessed_frame) return false;
    if (data.size() - at - 2 * format::marker_size < length) return false;
    if (format::load_marker(data.data() + at + format::marker_size + length) != head) return false;
    at += 2 * format::marker_size + length;
  }
  return true;
}

// The first frame at or after `from` that holds a whole full record, found
// by its markers and those of the frames after it; none if there is none
// before `limit`. Runs of zero bytes read as empty frames: only a record of
// the full size counts.
std::size_t resync_point(std::span<const unsigned char> data, std::size_t from, std::size_t limit) {
  for (std::size_t p = from; p < limit; ++p) {
    if (data.size() - p < format::marker_size) return none;
    const auto head = format::load_marker(data.data() + p);
    if (head < static_cast<std::int32_t>(format::full_record_size)) continue;
    if (frames_from(data, p, frames_to_agree)) return p;
  }
  return none;
}

}  // namespace

std::size_t frame_range_count(std::size_t size, int threads) {
  const std::size_t wanted =
      threads <= 1 ? 1 : static_cast<std::size_t>(threads) * ranges_per_thread;
  return std::clamp<std::size_t>(size / least_range, 1, wanted);
}

std::vector<frame_range> find_frame_ranges(std::span<const unsigned char> data, std::size_t count) {
  const std::size_t size = data.size();
  count = std::max<std::size_t>(count, 1);
  std::vector<std::size_t> starts{0};
  for (std::size_t k = 1; k < count; ++k) {
    const std::size_t p = resync_point(data, size / count * k, size / count * (k + 1));
    if (p != none && p > starts.back()) starts.push_back(p);
  }
  std::vector<frame_range> ranges(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    ranges[k].from = starts[k];
    ranges[k].to = k + 1 < starts.size() ? starts[k + 1] : size;
  }
  return ranges;
}

}  // namespace zacc::accounting
