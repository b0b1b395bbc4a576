// zacc-report's words for the exit statuses the tools share, and the names
// of the shared error in the tool's own namespace.
#ifndef ZACC_REPORT_EXIT_STATUS_H
#define ZACC_REPORT_EXIT_STATUS_H

#include <array>

#include "common/exit_status.h"

namespace zacc::report_tool {

using tools::exit_status;
using tools::exit_status_meaning;
using tools::tool_error;
using tools::usage_error;

// What --help and the README say about each status.
inline constexpr std::array<exit_status_meaning, 6> exit_status_meanings{{
    {exit_status::ok, "reports written"},
    {exit_status::usage, "usage error; nothing written"},
    {exit_status::input,
     "accounting file missing, unreadable or damaged (reports of the records before the "
     "damage are kept; with --salvage, of every record around it)"},
    {exit_status::output,
     "a report could not be written (after a write error no report is replaced)"},
    {exit_status::internal,
     "internal error, out of memory or a temporary file that failed (no output is kept)"},
    {exit_status::found_nothing,
     "with --strict: written, but nothing was found (no run in the report period or the file, "
     "or an identifier asked for without a run), or with --salvage bytes were dropped"},
}};

}  // namespace zacc::report_tool

#endif
