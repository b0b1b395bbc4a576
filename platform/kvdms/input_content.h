// The bytes of one file of an accounting unit: the file as mapped_file has
// it (mapped, or read into memory), or, for a gzip or zstd file, its whole
// decompressed content in memory, the compressed bytes let go once
// decompressed. Files are told compressed by their magic bytes, never by
// their names.
#ifndef ZACC_PLATFORM_KVDMS_INPUT_CONTENT_H
#define ZACC_PLATFORM_KVDMS_INPUT_CONTENT_H

#include <cstddef>
#include <string>

#include "growing_memory.h"
#include "mapped_file.h"

namespace zacc::kvdms {

// "-" names standard input, which problems told to the host call so.
inline constexpr const char *standard_input_path = "-";
inline constexpr const char *standard_input_name = "standard input";

class input_content {
 public:
  // False with `cause` set, in words, when the file cannot be opened, read
  // or decompressed.
  bool open(const std::string &path, std::string &cause);

  const unsigned char *data() const { return inflated_ ? memory_.data() : file_.data(); }
  std::size_t size() const { return inflated_ ? memory_.size() : file_.size(); }
  // As mapped_file's; decompressed content never changes size.
  std::size_t current_size() const { return inflated_ ? memory_.size() : file_.current_size(); }

 private:
  mapped_file file_;
  growing_memory memory_;
  bool inflated_ = false;
};

}  // namespace zacc::kvdms

#endif
