// zacc-acct's words for the exit statuses the tools share, and the names
// of the shared error in the tool's own namespace.
#ifndef ZACC_ACCT_TOOL_ERROR_H
#define ZACC_ACCT_TOOL_ERROR_H

#include <array>

#include "common/exit_status.h"

namespace zacc::acct {

using tools::exit_status;
using tools::tool_error;

inline constexpr exit_status exit_ok = exit_status::ok;
inline constexpr exit_status exit_usage = exit_status::usage;
inline constexpr exit_status exit_input = exit_status::input;
inline constexpr exit_status exit_output = exit_status::output;
inline constexpr exit_status exit_internal = exit_status::internal;

// What --help says about each status.
inline constexpr std::array<tools::exit_status_meaning, 6> exit_status_meanings{{
    {exit_ok, "success"},
    {exit_usage, "usage error"},
    {exit_input, "input file missing, unreadable, damaged or invalid"},
    {exit_output, "output cannot be written (no file is left cut short under its name)"},
    {exit_internal, tools::internal_error_meaning},
    {exit_status::found_nothing, tools::found_nothing_meaning},
}};

}  // namespace zacc::acct

#endif
