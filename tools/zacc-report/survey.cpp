#include "survey.h"

#include "common/input/unit_survey.h"

namespace zacc::report_tool {

namespace {

date date_of(const accounting::survey_date &d) { return {d[0], d[1], d[2]}; }

accounting::survey_request asked_of(const survey_request &request) {
  return {request.kind->number,        request.name_words, date_key(request.report_from),
          date_key(request.report_to), request.want_ids,   request.only};
}

file_survey survey_of(const accounting::survey_result &found) {
  file_survey result;
  result.ids.reserve(found.identifiers.size());
  for (const accounting::surveyed_identifier &id : found.identifiers) result.ids.push_back(id.name);
  if (found.first) result.period = {date_of(*found.first), date_of(*found.last)};
  result.threads_not_started = found.threads_not_started;
  return result;
}

}  // namespace

std::optional<file_survey> survey_in_place(const unit_bytes &bytes, const survey_request &request,
                                           int threads) {
  const auto found = tools::survey_in_place(bytes, asked_of(request), threads);
  if (!found) return std::nullopt;
  return survey_of(*found);
}

file_survey survey_accounting(std::int32_t unit, const survey_request &request, int threads) {
  return survey_of(tools::survey_unit(unit, asked_of(request), threads));
}

}  // namespace zacc::report_tool
