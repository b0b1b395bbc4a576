// The framing of an accounting file: a Fortran unformatted sequential file.
//
//   file      = { record }
//   record    = subrecord { subrecord }
//   subrecord = head payload tail
//   head, tail: 4-byte little-endian signed lengths; payload: |head| bytes
//
// A record longer than the largest subrecord is split: the head is negative
// on every subrecord but the last (another one follows), the tail negative
// on every subrecord but the first (an earlier one precedes). A record that
// fits is one subrecord with head and tail equal to its length; an empty
// record is the two markers 0. -2^31 has no positive twin and is never a
// marker.
//
// The rules are checked one subrecord at a time by check_head and
// check_tail, which both readers use: read_frame over bytes in memory, and
// frame_reader (frame_reader.h) over a stream. Damage has one vocabulary,
// damage_text.
#ifndef ZACC_FORMAT_FRAMING_H
#define ZACC_FORMAT_FRAMING_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zacc::format {

inline constexpr std::size_t marker_size = 4;
// The largest subrecord the usual Fortran runtime writes.
inline constexpr std::int64_t default_max_subrecord = 2147483639;

// The largest record the engine writes: the full layout. The engine appends
// one record per run while the file is in use, so the last frame of a file
// may be a record still being written: a head cut short, or a whole head
// claiming no more than this with its payload or tail cut short. Such a
// frame is not damage: the file ends before it. A larger claim, a negative
// one (a record split into subrecords, which the engine never writes) or a
// frame that does not check out in the bytes that are there stays damage.
inline constexpr std::size_t largest_written_record = 1472;

constexpr std::int32_t load_marker(const unsigned char *p) {
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(u);
}

constexpr void store_marker(std::int32_t v, unsigned char *p) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

// What is wrong with a damaged frame.
enum class frame_damage : std::uint8_t {
  none,
  truncated_length_marker,  // fewer than 4 bytes where a head belongs
  bad_length_marker,        // a head of -2^31
  length_past_end,          // the payload runs past the end of the file
  truncated_tail_marker,    // fewer than 4 bytes where the tail belongs
  markers_disagree,         // head and tail of different lengths
  bad_continuation,         // a continuation missing, or a tail that says the wrong thing about it
  read_error,               // the stream could not be read (stream reader only)
};

// The cause as messages give it: "record length past end of file".
std::string_view damage_text(frame_damage d);

// The head of a subrecord: its payload length, or damage.
constexpr frame_damage check_head(std::int32_t head) {
  return head == INT32_MIN ? frame_damage::bad_length_marker : frame_damage::none;
}
constexpr std::size_t payload_length(std::int32_t head) {
  return static_cast<std::size_t>(head < 0 ? -static_cast<std::int64_t>(head) : head);
}
// The tail of a subrecord of `length` bytes, the first of its record or not.
constexpr frame_damage check_tail(std::int32_t tail, std::size_t length, bool first) {
  // The tail is negative exactly when an earlier subrecord precedes; 0
  // stands for itself either way.
  const std::int64_t expected =
      first ? static_cast<std::int64_t>(length) : -static_cast<std::int64_t>(length);
  if (tail == expected) return frame_damage::none;
  return tail != INT32_MIN && payload_length(tail) == length ? frame_damage::bad_continuation
                                                             : frame_damage::markers_disagree;
}

enum class frame_outcome : std::uint8_t { record, end, damaged };

// What the frame starting at one offset holds.
struct frame {
  frame_outcome outcome = frame_outcome::end;
  std::size_t payload = 0;  // offset of the first subrecord's payload
  std::size_t length = 0;   // bytes of the whole record
  bool split = false;       // more than one subrecord
  std::size_t next = 0;     // offset of the following frame
  frame_damage damage = frame_damage::none;
  // Damaged only because the bytes end: what is there checks out so far.
  bool cut_by_end = false;
  // Cut by the end as a record being written leaves it (see
  // largest_written_record): the end of the file, not damage.
  bool being_written = false;
};

// Whether a first subrecord whose head is `head` (or cut short: no head),
// cut by the end of the bytes, is a record being written.
constexpr bool written_in_part(const std::int32_t *head) {
  return head == nullptr ||
         (*head >= 0 && static_cast<std::size_t>(*head) <= largest_written_record);
}

// Checks the whole frame at `at` (at <= data.size()) without looking past
// the end of `data`, whatever the markers claim; `end` when at is the end.
frame read_any_frame(std::span<const unsigned char> data, std::size_t at);

// read_any_frame, with the frame nearly every record has (one subrecord,
// whole, its markers equal) taken here: readers call this once a record.
inline frame read_frame(std::span<const unsigned char> data, std::size_t at) {
  const std::size_t size = data.size();
  if (at < size && size - at >= 2 * marker_size) [[likely]] {
    const std::int32_t head = load_marker(data.data() + at);
    const auto length = static_cast<std::size_t>(head);
    if (head >= 0 && length <= size - at - 2 * marker_size &&
        load_marker(data.data() + at + marker_size + length) == head) [[likely]] {
      frame f;
      f.outcome = frame_outcome::record;
      f.payload = at + marker_size;
      f.length = length;
      f.next = at + 2 * marker_size + length;
      return f;
    }
  }
  return read_any_frame(data, at);
}

// Whether a well-formed first subrecord starts at `at`: the cheap test for
// a position handed in from outside.
bool starts_frame(std::span<const unsigned char> data, std::size_t at);

// Copies the payloads of a frame that read_frame found well-formed.
void gather_frame(const unsigned char *data, std::size_t at, unsigned char *to);

}  // namespace zacc::format

#endif
