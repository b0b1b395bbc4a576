// The framing of an accounting file: a Fortran unformatted sequential file.
//
// A record is one or more subrecords; a subrecord is a 4-byte little-endian
// signed length L, L payload bytes, and a closing marker of the same
// magnitude. A record longer than the largest subrecord is split: the
// leading marker is negative on every subrecord but the last (another one
// follows), the closing marker is negative on every subrecord but the first
// (an earlier one precedes). A record that fits is one subrecord with both
// markers equal to its length; an empty record is the two markers 0.
//
// The functions here only look at bytes in [data, data + size) and never
// past them, whatever the markers claim.
#ifndef ZACC_PLATFORM_KVDMS_RECORD_FRAME_H
#define ZACC_PLATFORM_KVDMS_RECORD_FRAME_H

#include <cstddef>
#include <cstdint>

namespace zacc::kvdms {

inline constexpr std::size_t marker_size = 4;

inline std::int32_t load_marker(const unsigned char *p) {
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(u);
}

enum class frame_outcome : std::uint8_t { record, end, damaged };

// What the frame starting at one offset holds.
struct frame {
  frame_outcome outcome = frame_outcome::end;
  std::size_t payload = 0;       // offset of the first subrecord's payload
  std::size_t length = 0;        // bytes of the whole record
  bool split = false;            // more than one subrecord
  std::size_t next = 0;          // offset of the following frame
  const char *reason = nullptr;  // why the frame is damaged
  bool runs_past_size = false;   // damaged only for bytes beyond `size`
};

// Checks the whole frame at `at` (at <= size); `end` when at == size.
frame read_frame(const unsigned char *data, std::size_t size, std::size_t at);

// Whether a well-formed first subrecord starts at `at` (at < size): the
// cheap test for a position handed in from outside.
bool starts_frame(const unsigned char *data, std::size_t size, std::size_t at);

// Copies the payloads of a split frame that read_frame found well-formed.
void gather_frame(const unsigned char *data, std::size_t at, unsigned char *to);

}  // namespace zacc::kvdms

#endif
