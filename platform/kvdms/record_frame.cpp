/*
 * Walks the chain of subrecords that makes up one record, using a marker's length only once the
 * bytes it claims are known to lie inside the data. read_frame checks and measures the whole
 * chain, starts_frame tests just the first link, and gather_frame joins the payloads of a chain
 * that read_frame has accepted. Nothing is kept between calls.
 */
#include "record_frame.h"

#include <cstring>
#include <limits>

namespace zacc::kvdms {

namespace {

frame damaged(const char *reason, bool runs_past_size = false) {
  frame f;
  f.outcome = frame_outcome::damaged;
  f.reason = reason;
  f.runs_past_size = runs_past_size;
  return f;
}

// The largest magnitude a marker may hold; -2^31 has no positive twin and
// is never written.
bool valid_marker(std::int32_t m) { return m != std::numeric_limits<std::int32_t>::min(); }

// Widens to 64 bits before negating, so the negation cannot overflow.
std::size_t magnitude(std::int32_t m) {
  return static_cast<std::size_t>(m < 0 ? -static_cast<std::int64_t>(m) : m);
}

}  // namespace

// Example from offset 0: markers -4 and 4 around 4 bytes, then 2 and -2 around 2 bytes, give
// length 6, split true and next 12 + 10 = 22.
frame read_frame(const unsigned char *data, std::size_t size, std::size_t at) {
  if (at >= size) return frame{};
  frame f;
  bool first = true;
  for (;;) {
    std::size_t left = size - at;
    // Reached only after a negative leading marker promised another subrecord, since the entry
    // check rules out an empty rest.
    if (left == 0) return damaged("bad subrecord continuation", true);
    if (left < marker_size) return damaged("truncated length marker", true);
    const std::int32_t head = load_marker(data + at);
    if (!valid_marker(head)) return damaged("bad length marker");
    const std::size_t length = magnitude(head);
    left -= marker_size;
    // Compared with the bytes left, not added to `at`, so a huge length cannot wrap round.
    if (length > left) return damaged("record length past end of file", true);
    left -= length;
    if (left < marker_size) return damaged("truncated tail marker", true);
    const std::int32_t tail = load_marker(data + at + marker_size + length);
    // The closing marker is negative exactly when an earlier subrecord
    // precedes; 0 stands for itself either way.
    const std::int64_t expected =
        first ? static_cast<std::int64_t>(length) : -static_cast<std::int64_t>(length);
    if (tail != expected) {
      return damaged(valid_marker(tail) && magnitude(tail) == length
                         ? "bad subrecord continuation"
                         : "head and tail markers disagree");
    }
    if (first) f.payload = at + marker_size;
    f.length += length;
    at += 2 * marker_size + length;
    if (head >= 0) break;
    first = false;
  }
  f.outcome = frame_outcome::record;
  f.split = !first;
  f.next = at;
  return f;
}

// A nonempty later subrecord of a split record is refused, because its closing marker is negative.
bool starts_frame(const unsigned char *data, std::size_t size, std::size_t at) {
  if (at >= size || size - at < marker_size) return false;
  const std::int32_t head = load_marker(data + at);
  if (!valid_marker(head)) return false;
  const std::size_t length = magnitude(head);
  const std::size_t left = size - at - marker_size;
  if (length > left || left - length < marker_size) return false;
  return load_marker(data + at + marker_size + length) == static_cast<std::int64_t>(length);
}

// Checks no bounds: `to` needs room for the frame's `length` bytes.
void gather_frame(const unsigned char *data, std::size_t at, unsigned char *to) {
  for (;;) {
    const std::int32_t head = load_marker(data + at);
    const std::size_t length = magnitude(head);
    if (length > 0) std::memcpy(to, data + at + marker_size, length);
    to += length;
    at += 2 * marker_size + length;
    if (head >= 0) return;
  }
}

}  // namespace zacc::kvdms
