// What kvdms finds wrong on the tool's units (common/input/unit_problems.h):
// damage in the accounting file is said at once in the tool's words (the
// file as the user named it, the byte offset, the cause), and the cause of a
// failed open or write is kept for the message about that output.
#ifndef ZACC_REPORT_UNIT_PROBLEMS_H
#define ZACC_REPORT_UNIT_PROBLEMS_H

#include "common/input/unit_problems.h"

namespace zacc::report_tool {

using tools::input_end_of;
using tools::unit_cause;

// Listens to kvdms from now on, for the rest of the process.
inline void listen_to_unit_problems() {
  tools::listen_to_unit_problems(
      tools::input_end_voice{"zacc-report", "the reports cover the records before it"});
}

}  // namespace zacc::report_tool

#endif
