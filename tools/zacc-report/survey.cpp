#include "survey.h"

#include "zacc/accounting/file_survey.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

date date_of(const accounting::survey_date &d) { return {d[0], d[1], d[2]}; }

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

file_survey survey_accounting(std::int32_t unit, const survey_request &request, int threads) {
  const accounting::survey_request asked{request.kind->number, request.name_words,
                                         date_key(request.report_from), date_key(request.report_to),
                                         request.want_ids};
  // In place over the file's bytes when it holds them and its frames are
  // sound; anything else is read through the unit, as the report will be.
  std::optional<accounting::survey_result> in_place;
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  if (kvdms_file_bytes(unit, &bytes, &length) == 0)
    in_place =
        accounting::survey_file_bytes(asked, bytes, static_cast<std::size_t>(length), threads);
  const accounting::survey_result found =
      in_place ? std::move(*in_place) : survey_records(unit, asked);
  file_survey result;
  result.ids.reserve(found.identifiers.size());
  for (const accounting::surveyed_identifier &id : found.identifiers) result.ids.push_back(id.name);
  if (found.first) result.period = {date_of(*found.first), date_of(*found.last)};
  return result;
}

}  // namespace zacc::report_tool
