// A run that finds nothing to report says so: a report period outside the
// file's period, an input without any run, or without any in the report
// period, each get one warning naming the report period and the file's. A report period that comes
// out reversed once an open end is taken from the file is refused, as a reversed --from/--to is.
#ifndef ZACC_REPORT_FOUND_NOTHING_H
#define ZACC_REPORT_FOUND_NOTHING_H

#include <optional>
#include <string>

#include "dates.h"
#include "settings.h"

namespace zacc::report_tool {

// Throws a usage tool_error when `period` (the call's, with the open end
// taken from the file) ends before it begins.
void refuse_reversed_period(const settings &s, const date_pair &period);

// The warning for a run that finds nothing, or "": `file_period` is the
// earliest and latest run date found (none for no run at all), and
// `runs_in_period` whether any run lies in the report period. (Each
// identifier asked for without a run has a warning of its own.)
std::string nothing_found_warning(const settings &s, const std::optional<date_pair> &file_period,
                                  bool runs_in_period);

}  // namespace zacc::report_tool

#endif
