// Reading an accounting file's framing past damage: the one rule by which
// every reader that recovers records finds where the records take up again,
// and the byte ranges it leaves behind.
//
// On damage the walk resumes at the next offset where a frame checks out as
// one the engine writes (plausible_frame: a single subrecord, its head and
// tail equal, 1 to largest_written_record bytes) and the frame after it
// checks out too, or the first ends exactly at the end of the bytes: a
// payload that happens to hold something like a frame is not taken for
// one. Everything between is dropped, as one range.
//
// Where no damage is met the walk reads as read_frame does, but for one
// thing: an empty frame (eight zero bytes) is dropped, not taken. The engine
// never writes an empty record, and zeroes where records were are what a
// crash leaves on many file systems; taken, a zeroed page would come back as
// hundreds of records nobody wrote. A last frame cut as a record being
// written leaves it (largest_written_record) is no damage: the walk ends
// before it and says where it starts.
#ifndef ZACC_FORMAT_RESYNC_H
#define ZACC_FORMAT_RESYNC_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "zacc/format/framing.h"

namespace zacc::format {

// Bytes dropped: from `first` to `last`, both included.
struct dropped_range {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t bytes() const { return last - first + 1; }
  bool operator==(const dropped_range &) const = default;
};

// Whether the frame at `at` is one the engine could have written (above);
// then `next` is the offset after it.
bool plausible_frame(std::span<const unsigned char> data, std::size_t at, std::size_t &next);

// The first offset at or after `from` where reading can take up again
// (above); data.size() when there is none.
std::size_t resync_offset(std::span<const unsigned char> data, std::size_t from);

// The records of bytes in memory, past any damage. Allocates nothing.
class salvage_walk {
 public:
  explicit salvage_walk(std::span<const unsigned char> data) : data_(data) {}

  // The next record (outcome `record`), or `end`. When damage lay before
  // it, dropped() says which bytes went.
  frame next();
  // The bytes dropped just before the frame the last next() returned (or
  // before the end), if any.
  const std::optional<dropped_range> &dropped() const { return dropped_; }
  // The frame offset of the record the last next() returned.
  std::size_t record_offset() const { return record_offset_; }
  // After `end`: the offset of a last record still being written, if any.
  const std::optional<std::size_t> &incomplete() const { return incomplete_; }

 private:
  std::span<const unsigned char> data_;
  std::size_t at_ = 0;
  std::size_t record_offset_ = 0;
  std::optional<dropped_range> dropped_;
  std::optional<std::size_t> incomplete_;
};

}  // namespace zacc::format

#endif
