// Records of an accounting file read from a stream (a pipe, standard
// input), one at a time, in constant memory apart from the largest record.
// The framing rules and their damage are framing.h's.
//
// Damage is never fatal to the reader: it stops at the first damaged frame
// and says where that frame starts and what is wrong with it. The payload
// buffer grows only as bytes actually arrive, so a bad length marker cannot
// make it allocate more than the stream holds.
#ifndef ZACC_FORMAT_FRAME_READER_H
#define ZACC_FORMAT_FRAME_READER_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "zacc/format/framing.h"

namespace zacc::format {

// `incomplete`: the stream ended inside a last frame that is a record still
// being written (see largest_written_record); like `end`, not damage.
enum class frame_status { record, end, incomplete, damaged, read_error };

class frame_reader {
 public:
  // `in` must stay open while the reader is used.
  explicit frame_reader(std::FILE *in) : in_(in) {}

  // Reads the next record. After `record`, record() and record_offset()
  // describe it; after `incomplete`, `damaged` or `read_error`,
  // damage_offset() and damage() say what was found. All but `record` are
  // final.
  frame_status next();

  // The last record's payload; valid until the next call of next().
  std::span<const unsigned char> record() const { return {buffer_.data(), record_size_}; }
  // Byte offset of the last record's frame.
  std::uint64_t record_offset() const { return record_offset_; }
  // Byte offset of the damaged or incomplete frame, and what is wrong with it.
  std::uint64_t damage_offset() const { return record_offset_; }
  frame_damage damage() const { return damage_; }
  // Whether the damage is only that the stream ended inside the frame.
  bool cut_by_end() const { return cut_by_end_; }
  // Bytes consumed so far.
  std::uint64_t offset() const { return offset_; }

 private:
  frame_status damaged(frame_damage d, bool cut_by_end = false, bool being_written = false);
  std::size_t read_bytes(unsigned char *to, std::size_t n);
  bool read_payload(std::size_t n);

  std::FILE *in_;
  std::vector<unsigned char> buffer_;
  std::size_t record_size_ = 0;
  std::uint64_t record_offset_ = 0;
  std::uint64_t offset_ = 0;
  frame_damage damage_ = frame_damage::none;
  bool cut_by_end_ = false;
  frame_status final_ = frame_status::record;
};

}  // namespace zacc::format

#endif
