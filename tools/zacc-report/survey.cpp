#include "survey.h"

#include <new>

#include "common/os.h"
#include "zacc/accounting/file_survey.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

date date_of(const accounting::survey_date &d) { return {d[0], d[1], d[2]}; }

accounting::survey_request asked_of(const survey_request &request) {
  return {request.kind->number, request.name_words, date_key(request.report_from),
          date_key(request.report_to), request.want_ids};
}

file_survey survey_of(const accounting::survey_result &found) {
  file_survey result;
  result.ids.reserve(found.identifiers.size());
  for (const accounting::surveyed_identifier &id : found.identifiers) result.ids.push_back(id.name);
  if (found.first) result.period = {date_of(*found.first), date_of(*found.last)};
  result.threads_not_started = found.threads_not_started;
  return result;
}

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
  if (kvdms_file_bytes(unit, &bytes, &length) != 0) return std::nullopt;
  return unit_bytes{bytes, static_cast<std::size_t>(length)};
}

std::optional<file_survey> survey_in_place(const unit_bytes &bytes, const survey_request &request,
                                           int threads) {
  // A file that is not in memory is read from storage by one stream: threads
  // faulting it in side by side spend more time contending in the kernel
  // than they save.
  if (!tools::os::mapping_in_memory(bytes.data, bytes.size)) threads = 1;
  try {
    const auto found =
        accounting::survey_file_bytes(asked_of(request), bytes.data, bytes.size, threads);
    if (found) return survey_of(*found);
  } catch (const std::bad_alloc &) {
  }
  return std::nullopt;
}

file_survey survey_accounting(std::int32_t unit, const survey_request &request, int threads) {
  // In place over the file's bytes when it holds them and its frames are
  // sound; anything else is read through the unit, as the report will be.
  if (const auto bytes = bytes_of_unit(unit))
    if (auto found = survey_in_place(*bytes, request, threads)) return std::move(*found);
  return survey_of(survey_records(unit, asked_of(request)));
}

}  // namespace zacc::report_tool
