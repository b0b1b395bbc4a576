/*
 * Walks a record's subrecords in memory, checking both markers of each and adding up their payload
 * lengths. The walk ends at the first head that is not negative, or at the first damage. Nothing
 * is copied while checking: a split record's pieces are joined afterwards by gather_frame, which
 * has no bounds checks and so needs a frame already found whole.
 */
#include "zacc/format/framing.h"

#include <array>
#include <cstring>

namespace zacc::format {

namespace {

constexpr std::array<std::string_view, 8> damage_texts{
    "no damage",
    "truncated length marker",
    "bad length marker",
    "record length past end of file",
    "truncated tail marker",
    "head and tail markers disagree",
    "bad subrecord continuation",
    "read error",
};
// Texts are indexed by enumerator value, so read_error must stay the last enumerator and the texts
// in enum order; only the count is checked here.
static_assert(damage_texts.size() == static_cast<std::size_t>(frame_damage::read_error) + 1);

frame damaged(frame_damage d, bool cut_by_end = false, bool being_written = false) {
  frame f;
  f.outcome = frame_outcome::damaged;
  f.damage = d;
  f.cut_by_end = cut_by_end;
  f.being_written = being_written;
  return f;
}

}  // namespace

std::string_view damage_text(frame_damage d) { return damage_texts[static_cast<std::size_t>(d)]; }

frame read_any_frame(std::span<const unsigned char> data, std::size_t at) {
  const std::size_t size = data.size();
  if (at >= size) return frame{};
  frame f;
  bool first = true;
  for (;;) {
    std::size_t left = size - at;
    if (left == 0) return damaged(frame_damage::bad_continuation, true);
    if (left < marker_size)
      return damaged(frame_damage::truncated_length_marker, true,
                     first && written_in_part(nullptr));
    const std::int32_t head = load_marker(data.data() + at);
    if (const frame_damage d = check_head(head); d != frame_damage::none) return damaged(d);
    const std::size_t length = payload_length(head);
    const bool in_part = first && written_in_part(&head);
    left -= marker_size;
    // Comparing against what is left, never adding to `at`, keeps a huge claimed length from
    // overflowing and the subtraction below from wrapping.
    if (length > left) return damaged(frame_damage::length_past_end, true, in_part);
    left -= length;
    if (left < marker_size) return damaged(frame_damage::truncated_tail_marker, true, in_part);
    const std::int32_t tail = load_marker(data.data() + at + marker_size + length);
    if (const frame_damage d = check_tail(tail, length, first); d != frame_damage::none)
      return damaged(d);
    if (first) f.payload = at + marker_size;
    f.length += length;
    // Heads -3 and 2 from offset 0 step to 11, then 21, giving length 5.
    at += 2 * marker_size + length;
    if (head >= 0) break;
    first = false;
  }
  f.outcome = frame_outcome::record;
  // `first` is still true if the loop broke on its first pass.
  f.split = !first;
  f.next = at;
  return f;
}

bool starts_frame(std::span<const unsigned char> data, std::size_t at) {
  const std::size_t size = data.size();
  if (at >= size || size - at < marker_size) return false;
  const std::int32_t head = load_marker(data.data() + at);
  if (check_head(head) != frame_damage::none) return false;
  const std::size_t length = payload_length(head);
  const std::size_t left = size - at - marker_size;
  // The second test relies on the first: `left - length` would wrap otherwise.
  if (length > left || left - length < marker_size) return false;
  return check_tail(load_marker(data.data() + at + marker_size + length), length, true) ==
         frame_damage::none;
}

void gather_frame(const unsigned char *data, std::size_t at, unsigned char *to) {
  for (;;) {
    const std::int32_t head = load_marker(data + at);
    const std::size_t length = payload_length(head);
    // An empty record may come with a null `to`, which memcpy does not allow even for zero bytes.
    if (length > 0) std::memcpy(to, data + at + marker_size, length);
    to += length;
    at += 2 * marker_size + length;
    if (head >= 0) return;
  }
}

}  // namespace zacc::format
