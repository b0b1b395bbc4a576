// The library's survey (identifiers with their runs, the file period) of an
// accounting input open on a kvdms unit: over the file's bytes in place,
// over threads, where the unit holds them, else record by record through
// the unit.
#ifndef ZACC_TOOLS_COMMON_INPUT_UNIT_SURVEY_H
#define ZACC_TOOLS_COMMON_INPUT_UNIT_SURVEY_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "zacc/accounting/file_survey.h"

namespace zacc::tools {

// The bytes of an accounting unit that holds its file's bytes in place (and
// does not read past damage, which they do not show).
struct unit_bytes {
  const unsigned char *data;
  std::size_t size;
};
std::optional<unit_bytes> bytes_of_unit(std::int32_t unit);

// The survey over the bytes alone, touching no unit (so that it may run
// beside a library call); nullopt where the unit must be read instead.
std::optional<accounting::survey_result> survey_in_place(const unit_bytes &bytes,
                                                         const accounting::survey_request &request,
                                                         int threads);

// Reads the accounting unit to its end and rewinds it; the file's bytes in
// place over up to `threads` threads where the unit holds them and its
// frames are sound.
accounting::survey_result survey_unit(std::int32_t unit, const accounting::survey_request &request,
                                      int threads);

// Lets the library walk the unit's file in place, in ranges on its threads,
// when the unit holds the file's bytes and they are in memory (a file read
// from storage is best read as one stream, record by record).
void offer_walk_in_memory(std::int32_t unit);

}  // namespace zacc::tools

#endif
