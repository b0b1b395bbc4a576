#include "common/input/unit_survey.h"

#include <new>

#include "common/os.h"
#include "zacc/kvdms.h"

namespace zacc::tools {

namespace {

// Record by record through the unit, which tells the reporter of damage.
accounting::survey_result survey_records(std::int32_t unit,
                                         const accounting::survey_request &request) {
  accounting::file_survey survey(request);
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  while (kvdms_read_record(unit, &bytes, &length) >= 0) survey.take(bytes, length);
  kvdms_rewind(unit);
  return survey.finish();
}

}  // namespace

std::optional<unit_bytes> bytes_of_unit(std::int32_t unit) {
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  // A compressed file's content is read as it is decompressed, not held;
  // read past damage, the unit's records are not the bytes as they are.
  if (kvdms_streams_content(unit) != 0 || kvdms_reads_past_damage(unit) != 0 ||
      kvdms_file_bytes(unit, &bytes, &length) != 0)
    return std::nullopt;
  return unit_bytes{bytes, static_cast<std::size_t>(length)};
}

std::optional<accounting::survey_result> survey_in_place(const unit_bytes &bytes,
                                                         const accounting::survey_request &request,
                                                         int threads) {
  // A file that is not in memory is read from storage by one stream: threads
  // faulting it in side by side spend more time contending in the kernel
  // than they save.
  if (!os::mapping_in_memory(bytes.data, bytes.size)) threads = 1;
  try {
    return accounting::survey_file_bytes(request, bytes.data, bytes.size, threads);
  } catch (const std::bad_alloc &) {
  }
  return std::nullopt;
}

accounting::survey_result survey_unit(std::int32_t unit, const accounting::survey_request &request,
                                      int threads) {
  // In place over the file's bytes when it holds them and its frames are
  // sound; anything else is read through the unit, as the report will be.
  if (const auto bytes = bytes_of_unit(unit))
    if (auto found = survey_in_place(*bytes, request, threads)) return std::move(*found);
  return survey_records(unit, request);
}

void offer_walk_in_memory(std::int32_t unit) {
  if (const auto bytes = bytes_of_unit(unit);
      bytes && os::mapping_in_memory(bytes->data, bytes->size))
    kvdms_offer_walk(unit, 1);
}

}  // namespace zacc::tools
