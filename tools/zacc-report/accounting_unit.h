// The accounting files of a run: looked at before anything is opened, then
// open as one input on their unit for the length of the run.
#ifndef ZACC_REPORT_ACCOUNTING_UNIT_H
#define ZACC_REPORT_ACCOUNTING_UNIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/input/accounting_input.h"
#include "common/os.h"
#include "settings.h"

namespace zacc::report_tool {

// Each accounting file of `s` must be there and readable (else an input
// tool_error naming it); none may be named twice, however spelled, nor be
// an output of `s` (usage tool_errors). Returns an identity for output_set
// to refuse as an output: the first file's that has one.
tools::os::file_identity check_accounting_files(const settings &s);

using tools::accounting_names;
// The accounting files open as one input (common/input/accounting_input.h).
using accounting_unit = tools::accounting_input;

}  // namespace zacc::report_tool

#endif
