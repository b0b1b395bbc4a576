// Writes records in the accounting file's framing (see framing.h).
#ifndef ZACC_TOOLS_COMMON_FRAMING_WRITER_H
#define ZACC_TOOLS_COMMON_FRAMING_WRITER_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "common/record_builder.h"
#include "zacc/format/framing.h"

namespace zacc::tools {

class framing_writer {
 public:
  // `out` must stay open while the writer is used; the writer neither
  // flushes nor closes it. `max_subrecord` is the largest subrecord payload
  // (1 to default_max_subrecord; other values are clamped into that range).
  explicit framing_writer(std::FILE *out,
                          std::int64_t max_subrecord = format::default_max_subrecord);

  // One record, split into subrecords as needed. False on a write error.
  bool write(std::span<const unsigned char> payload);
  // Bytes as they are, without framing: for crafting damaged files.
  bool write_raw(std::span<const unsigned char> bytes);

 private:
  std::FILE *out_;
  std::size_t max_subrecord_;
};

// Writes `records` as a new file at `path`. False when the file cannot be
// written.
bool write_file(const std::string &path, const std::vector<record_builder> &records);

}  // namespace zacc::tools

#endif
