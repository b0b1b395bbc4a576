// What kvdms finds wrong on the tool's units, heard through its reporter:
// damage in the accounting file is said at once in the tool's words (the
// file as the user named it, the byte offset, the cause), and the cause of a
// failed open or write is kept for the message about that output.
#ifndef ZACC_REPORT_UNIT_PROBLEMS_H
#define ZACC_REPORT_UNIT_PROBLEMS_H

#include <cstdint>
#include <string>

#include "report_document.h"

namespace zacc::report_tool {

// Listens to kvdms from now on, for the rest of the process.
void listen_to_unit_problems();

// The cause kvdms gave for the last failure on `unit`, or `otherwise`.
std::string unit_cause(std::int32_t unit, const char *otherwise);

// How the reading of the accounting file on `unit` ended: damage or an
// incomplete last record as kvdms told them, else its end.
input_end input_end_of(std::int32_t unit);

}  // namespace zacc::report_tool

#endif
