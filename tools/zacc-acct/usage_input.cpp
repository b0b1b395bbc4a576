#include "usage_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <span>

#include "common/os.h"
#include "zacc/kvdms.h"

namespace zacc::acct {

namespace {

// The bytes of the input when it is one regular file that the unit maps as
// it lies on disk (not a stream, not a compressed file's content, not read
// past damage): the pass then walks them in place.
std::optional<std::span<const unsigned char>> mapped_file(const std::vector<std::string> &paths,
                                                          std::int32_t unit) {
  if (paths.size() != 1 || paths[0] == "-") return std::nullopt;
  // Read past damage, the unit's records are not the bytes as they lie.
  if (kvdms_reads_past_damage(unit) != 0) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(paths[0], error)) return std::nullopt;
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  if (kvdms_file_bytes(unit, &bytes, &length) != 0 || length <= 0) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(paths[0], error);
  if (error || size != static_cast<std::uintmax_t>(length)) return std::nullopt;
  // A compressed file's content begins with a frame, its bytes on disk
  // with the compressor's mark.
  char head[8] = {};
  const std::size_t n = std::min<std::size_t>(sizeof head, static_cast<std::size_t>(length));
  std::ifstream file(paths[0], std::ios::binary);
  if (!file.read(head, static_cast<std::streamsize>(n)) || std::memcmp(head, bytes, n) != 0)
    return std::nullopt;
  return std::span<const unsigned char>(bytes, static_cast<std::size_t>(length));
}

}  // namespace

// The pass over the files: in place over a mapped file's bytes where they
// are sound, else record by record through the unit.
usage::result tally_input(const std::vector<std::string> &paths, std::int32_t unit,
                          usage::request asked) {
  if (const auto bytes = mapped_file(paths, unit)) {
    // A file that is not in memory is read from storage by one stream.
    if (!tools::os::mapping_in_memory(bytes->data(), bytes->size())) asked.workers = 1;
    // A stop asked of kvdms (a host's Ctrl-C) ends the walk too.
    asked.stop_requested = [] { return kvdms_stop_requested() != 0; };
    try {
      if (auto found = usage::tally_bytes(*bytes, asked)) return std::move(*found);
    } catch (const std::bad_alloc &) {
      // Read through the unit, which needs less.
    }
  }
  return usage::tally(unit, asked);
}

}  // namespace zacc::acct
