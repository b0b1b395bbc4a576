// The bytes of one file of an accounting unit: the file as mapped_file has
// it (mapped, or read into memory), a stream's bytes as they arrive, or,
// for a gzip or zstd file, its decompressed content in memory, the
// compressed bytes let go once decompressed. Files are told compressed by
// their magic bytes, never by their names.
//
// A stream (a pipe, a device) is read as far as its reader asks (pull),
// into memory set aside once, so that the bytes held stay where they are
// while more arrive; where the system cannot set it aside, and for a
// compressed stream, it is read to its end when opened. What a stream or a
// decompressed content may hold is bounded by the input limit
// (input_limit.h).
#ifndef ZACC_PLATFORM_KVDMS_INPUT_CONTENT_H
#define ZACC_PLATFORM_KVDMS_INPUT_CONTENT_H

#include <cstddef>
#include <memory>
#include <string>

#include "decompress.h"
#include "growing_memory.h"
#include "mapped_file.h"

namespace zacc::kvdms {

// "-" names standard input, which problems told to the host call so.
inline constexpr const char *standard_input_path = "-";
inline constexpr const char *standard_input_name = "standard input";

// Why a content could not be had in full.
enum class content_failure { none, unreadable, limit };

class input_content {
 public:
  input_content() = default;
  input_content(const input_content &) = delete;
  input_content &operator=(const input_content &) = delete;
  ~input_content();

  // False with `cause` set, in words, and `failure` saying which, when the
  // file cannot be opened or its content cannot be read or decompressed as
  // far as its first frame (a compressed file: in full, unless its first
  // frame is no record, which ends it there).
  bool open(const std::string &path, std::string &cause, content_failure &failure);

  const unsigned char *data() const { return held_ != nullptr ? held_->data() : file_.data(); }
  // The bytes held so far.
  std::size_t size() const { return held_ != nullptr ? held_->size() : file_.size(); }
  // As mapped_file's; content read into memory never shrinks.
  std::size_t current_size() const {
    return held_ != nullptr ? held_->size() : file_.current_size();
  }

  // Whether more of a stream may still arrive.
  bool arriving() const { return stream_ >= 0; }
  // Reads on until at least `target` bytes are held or the stream ends
  // (the bytes held stay where they are). False, the stream read no more,
  // when it cannot: `cause` in words and `failure` why.
  bool pull(std::size_t target, std::string &cause, content_failure &failure);

 private:
  void stop_arriving();

  mapped_file file_;
  growing_memory stream_bytes_;  // what a stream brought
  growing_memory inflated_;      // decompressed content
  const growing_memory *held_ = nullptr;
  int stream_ = -1;  // a stream still being read
};

}  // namespace zacc::kvdms

#endif
