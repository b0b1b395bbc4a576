// What kvdms finds wrong on a tool's units, heard through its reporter:
// how the reading of an accounting unit ended (damage, an incomplete last
// record) and the cause of a failed open or write, kept for the tool's
// messages; a tool may also have the input's end said at once in its words.
#ifndef ZACC_TOOLS_COMMON_INPUT_UNIT_PROBLEMS_H
#define ZACC_TOOLS_COMMON_INPUT_UNIT_PROBLEMS_H

#include <cstdint>
#include <optional>
#include <string>

#include "common/exit_status.h"
#include "common/input/input_end.h"

namespace zacc::tools {

// The words of a tool that says the input's end as kvdms finds it:
// "PROGRAM: FILE: damaged record frame at byte offset N: CAUSE" and
// "PROGRAM: FILE: incomplete last record at byte offset N (a run still being
// written); COVERED" (COVERED such as "the reports cover the records before
// it").
struct input_end_voice {
  std::string program;
  std::string covered;
};

// Listens to kvdms from now on, for the rest of the process; with `voice`,
// the input's end is said on standard error as soon as it is found, and a
// slower way a library call took as "PROGRAM: note: CAUSE".
void listen_to_unit_problems(std::optional<input_end_voice> voice = std::nullopt);

// Forgets what was heard of `unit`, for a process that opens it again (the
// Python package makes many runs in one process).
void forget_unit_problems(std::int32_t unit);

// The line `voice` says of `end` (without its newline), "" for an end of file.
std::string input_end_line(const input_end_voice &voice, const input_end &end);

// When the reading of a stream or a compressed file on `unit` stopped
// short (the input limit, a read error): "FILE: CAUSE", saying of the
// limit how to raise it; when kvdms itself failed (no memory): its cause;
// else "".
std::string input_stopped(std::int32_t unit);

// The exit status of a run whose input stopped short: an input's fault, or
// an internal one when kvdms itself failed.
exit_status input_stop_status(std::int32_t unit);

// The option that sets the input limit, as both tools name it.
inline constexpr const char *input_limit_option = "--max-input-size";

// The cause kvdms gave for the last failure on `unit`, or `otherwise`.
std::string unit_cause(std::int32_t unit, const char *otherwise);

// How the reading of the accounting file on `unit` ended: damage or an
// incomplete last record as kvdms told them, else its end.
input_end input_end_of(std::int32_t unit);

}  // namespace zacc::tools

#endif
