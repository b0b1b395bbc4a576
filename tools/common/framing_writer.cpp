/*
 * Splits each payload into subrecords of bounded size and puts a signed length marker before and
 * after each one. Markers and payload alike go out through write_raw(), and write_file() runs a
 * list of records through one writer.
 */
#include "common/framing_writer.h"

#include <algorithm>

namespace zacc::tools {

using format::marker_size;
using format::store_marker;

framing_writer::framing_writer(std::FILE *out, std::int64_t max_subrecord)
    : out_(out),
      max_subrecord_(static_cast<std::size_t>(
          std::clamp<std::int64_t>(max_subrecord, 1, format::default_max_subrecord))) {}

bool framing_writer::write(std::span<const unsigned char> payload) {
  std::size_t at = 0;
  bool first = true;
  do {
    const std::size_t n = std::min(max_subrecord_, payload.size() - at);
    const bool last = at + n == payload.size();
    const auto len = static_cast<std::int32_t>(n);
    unsigned char head[marker_size];
    unsigned char tail[marker_size];
    // With a limit of 4, a payload of 10 bytes gives heads -4, -4, 2 and tails 4, -4, -2.
    store_marker(last ? len : -len, head);
    store_marker(first ? len : -len, tail);
    if (!write_raw(head) || !write_raw(payload.subspan(at, n)) || !write_raw(tail)) return false;
    at += n;
    first = false;
  } while (at < payload.size());
  return true;
}

bool framing_writer::write_raw(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size();
}

bool write_file(const std::string &path, const std::vector<record_builder> &records) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  framing_writer w(f);
  bool ok = true;
  for (const record_builder &r : records) ok = ok && w.write(r.bytes());
  // Closing comes first so that it happens even after a failed write; buffered bytes may fail to
  // reach the file only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace zacc::tools
