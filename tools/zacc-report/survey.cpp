#include "survey.h"

#include "zacc/accounting/file_survey.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

date date_of(const accounting::survey_date &d) { return {d[0], d[1], d[2]}; }

}  // namespace

file_survey survey_accounting(std::int32_t unit, const survey_request &request) {
  accounting::file_survey survey({request.kind->number, request.name_words,
                                  date_key(request.report_from), date_key(request.report_to),
                                  request.want_ids});
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  while (kvdms_read_record(unit, &bytes, &length) >= 0) survey.take(bytes, length);
  kvdms_rewind(unit);

  const accounting::survey_result found = survey.finish();
  file_survey result;
  result.ids.reserve(found.identifiers.size());
  for (const accounting::surveyed_identifier &id : found.identifiers) result.ids.push_back(id.name);
  if (found.first) result.period = {date_of(*found.first), date_of(*found.last)};
  return result;
}

}  // namespace zacc::report_tool
