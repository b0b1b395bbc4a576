// The one line zacc-report writes when the summary report's TOTAL VFRU left
// resource types out (their grand units negative, or 1.0e7 and more, as
// that total must): how many, their units, and where the full figure is.
#ifndef ZACC_REPORT_LEFT_OUT_NOTICE_H
#define ZACC_REPORT_LEFT_OUT_NOTICE_H

#include <string>

#include "zacc/data.h"

namespace zacc::report_tool {

// Empty when the total left nothing out.
std::string left_out_notice(const data::totals_data &totals);

}  // namespace zacc::report_tool

#endif
