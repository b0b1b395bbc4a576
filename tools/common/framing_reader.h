// Reads records in the accounting file's framing (see framing.h) from a
// stream, one at a time, in constant memory apart from the largest record.
//
// Damage is never fatal to the reader: it stops at the first damaged frame
// and says where that frame starts and what is wrong with it. The payload
// buffer grows only as bytes actually arrive, so a bad length marker cannot
// make it allocate more than the file holds.
#ifndef ZACC_TOOLS_COMMON_FRAMING_READER_H
#define ZACC_TOOLS_COMMON_FRAMING_READER_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

namespace zacc::tools {

enum class frame_status { record, end, damaged, read_error };

class framing_reader {
 public:
  // `in` must stay open while the reader is used.
  explicit framing_reader(std::FILE *in) : in_(in) {}

  // Reads the next record. After `record`, record() and record_offset()
  // describe it; after `damaged`, damage_offset() and damage_reason() say
  // what was found; `end` and `damaged` and `read_error` are final.
  frame_status next();

  // The last record's payload; valid until the next call of next().
  std::span<const unsigned char> record() const { return {buffer_.data(), record_size_}; }
  // Byte offset of the last record's first length marker.
  std::uint64_t record_offset() const { return record_offset_; }
  // Byte offset of the damaged record frame and the reason, a short phrase.
  std::uint64_t damage_offset() const { return record_offset_; }
  const char *damage_reason() const { return reason_; }
  // Bytes consumed so far.
  std::uint64_t offset() const { return offset_; }

 private:
  frame_status damaged(const char *reason);
  std::size_t read_bytes(unsigned char *to, std::size_t n);
  bool read_payload(std::size_t n);

  std::FILE *in_;
  std::vector<unsigned char> buffer_;
  std::size_t record_size_ = 0;
  std::uint64_t record_offset_ = 0;
  std::uint64_t offset_ = 0;
  const char *reason_ = "";
  frame_status final_ = frame_status::record;
};

}  // namespace zacc::tools

#endif
