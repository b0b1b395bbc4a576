#include "call_plan.h"

#include <string>
#include <tuple>
#include <vector>

#include "common/os.h"

namespace zacc::report_tool {

library_call plan_call(const settings &s, const file_survey &survey, const output_set *outputs,
                       std::int32_t accounting) {
  // Without text reports the data library takes any number of identifiers.
  const bool for_entry = s.text;
  library_call call;
  call.id_kind = s.kind->number;
  call.name_words = s.name_words;
  if (s.ids) {
    std::vector<id_row> rows;
    rows.reserve(s.ids->size());
    for (const std::string &id : *s.ids) rows.push_back(row_of_text(id));
    set_identifiers(call, rows, for_entry);
  } else {
    set_identifiers(call, survey.ids, for_entry);
  }
  const auto period = s.file_period ? s.file_period : survey.period;
  if (period) {
    call.file_first = period->first;
    call.file_last = period->second;
  }
  std::tie(call.report_from, call.report_to) = call_period(s.report_period, period);
  call.acrcom[acrcom_accounting_word] = accounting;
  if (outputs)
    for (std::size_t r = 0; r < report_kinds.size(); ++r)
      call.acrcom[report_kinds[r].acrcom_word] = outputs->unit_of(r);
  call.acrcom[acrcom_page_length_word] = s.page_length;
  set_header_words(call, os::platform_name(), s.site_id);
  return call;
}

}  // namespace zacc::report_tool
