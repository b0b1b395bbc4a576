// The survey of the accounting file before the reports (the library's one
// definition of identifiers and file period), for the defaults of the call.
#ifndef ZACC_REPORT_SURVEY_H
#define ZACC_REPORT_SURVEY_H

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/input/unit_survey.h"
#include "dates.h"
#include "id_kinds.h"
#include "identifier_rows.h"

namespace zacc::report_tool {

struct survey_request {
  const id_kind_info *kind = nullptr;
  std::int64_t name_words = 0;
  date report_from;  // both zero: every record is in the period
  date report_to;
  bool want_ids = true;
  // When not empty: only these identifiers are counted (see
  // accounting::survey_request::only).
  std::vector<id_row> only = {};
};

struct file_survey {
  // Distinct identifiers of the full records in the report period, sorted.
  std::vector<id_row> ids;
  // Earliest and latest date of a full record, by date key.
  std::optional<std::pair<date, date>> period;
  // Threads asked for that could not be started: the survey was slower.
  std::size_t threads_not_started = 0;
};

// Reads the accounting unit to its end and rewinds it; the file's bytes in
// place over up to `threads` threads where the unit holds them.
file_survey survey_accounting(std::int32_t unit, const survey_request &request, int threads);

// The bytes of an accounting unit that holds its file's bytes in place.
using tools::bytes_of_unit;
using tools::unit_bytes;

// The survey over the bytes alone, touching no unit (so that it may run
// beside a library call); nullopt where the unit must be read instead.
std::optional<file_survey> survey_in_place(const unit_bytes &bytes, const survey_request &request,
                                           int threads);

}  // namespace zacc::report_tool

#endif
