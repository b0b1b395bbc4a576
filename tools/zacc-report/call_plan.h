// The library call a run makes, planned from its settings and the survey of
// the accounting file: the tool's and the Python package's one plan.
#ifndef ZACC_REPORT_CALL_PLAN_H
#define ZACC_REPORT_CALL_PLAN_H

#include <cstdint>

#include "library_call.h"
#include "outputs.h"
#include "settings.h"
#include "survey.h"

namespace zacc::report_tool {

// The identifiers are those of `s`, else those the survey found; the file
// period that of `s`, else the survey's. `outputs` (may be null) gives the
// text reports' units.
library_call plan_call(const settings &s, const file_survey &survey, const output_set *outputs,
                       std::int32_t accounting);

}  // namespace zacc::report_tool

#endif
