/*
 * Opens a file or standard input and settles which bytes a reader sees: the file's own or the
 * decompressed content in memory_. Only a successful decompression sets inflated_, which switches
 * data and size over to memory_.
 */
#include "input_content.h"

#include <algorithm>
#include <cerrno>

#include "decompress.h"
#include "problems.h"
#include "zacc/format/content_kind.h"

namespace zacc::kvdms {

bool input_content::open(const std::string &path, std::string &cause) {
  // Cleared so that a failure that sets no errno is not explained by a value left from an earlier
  // call.
  errno = 0;
  const bool opened =
      path == standard_input_path ? file_.open_standard_input() : file_.open(path.c_str());
  if (!opened) {
    cause = system_cause(errno);
    return false;
  }
  const format::compression_magic *compressed =
      format::compression_of({file_.data(), std::min(file_.size(), format::content_head_size)});
  if (compressed == nullptr) return true;
  if (compressed->kind != format::compression::gzip &&
      compressed->kind != format::compression::zstd)
    return true;  // not for kvdms to read: it is not an accounting file
  if (!reads_compression(compressed->kind)) {
    cause = std::string(compressed->name) +
            "-compressed, and compressed files cannot be read on this build";
    return false;
  }
  cause = decompress(compressed->kind, {file_.data(), file_.size()}, memory_);
  file_.close();
  // Output written before the failure may already fill memory_, so it is given back here.
  if (!cause.empty()) {
    memory_.release();
    return false;
  }
  inflated_ = true;
  return true;
}

}  // namespace zacc::kvdms
