// Compressed accounting files, decompressed into memory: gzip (with zlib)
// and zstd (with libzstd), on builds that have the libraries
// (ZACC_KVDMS_GZIP, ZACC_KVDMS_ZSTD). The content is made in steps, so that
// its start can be looked at before the rest is made.
#ifndef ZACC_PLATFORM_KVDMS_DECOMPRESS_H
#define ZACC_PLATFORM_KVDMS_DECOMPRESS_H

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "growing_memory.h"
#include "zacc/format/content_kind.h"

namespace zacc::kvdms {

// Whether this build decompresses `c`.
bool reads_compression(format::compression c);

class decompressor {
 public:
  // For a stream of `c`, one this build reads.
  explicit decompressor(format::compression c);
  ~decompressor();
  decompressor(const decompressor &) = delete;
  decompressor &operator=(const decompressor &) = delete;

  // Decompresses more of `in` (the whole stream, the same on every call)
  // into `out`, until `out` holds at least `target` bytes or the stream
  // ends: every member of concatenated gzip, every frame of zstd. "" when
  // done so far, else the cause: corrupt or truncated data, memory running
  // out, or out's limit reached (out.at_limit()).
  std::string more(std::span<const unsigned char> in, growing_memory &out, std::size_t target);
  // Whether the whole stream has been decompressed.
  bool finished() const { return finished_; }

 private:
  struct state;
  format::compression kind_;
  std::unique_ptr<state> state_;
  bool finished_ = false;
  std::string failed_;  // sticky: the cause of the first failure
};

}  // namespace zacc::kvdms

#endif
