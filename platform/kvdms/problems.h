// Problems found on units, told to the host's reporter as they happen (see
// kvdms_set_reporter), or, for damage, printed when the host has none.
#ifndef ZACC_PLATFORM_KVDMS_PROBLEMS_H
#define ZACC_PLATFORM_KVDMS_PROBLEMS_H

#include <cstdint>
#include <string>

namespace zacc::kvdms {

// `offset` is the byte offset of a damaged frame, or -1 for a problem that
// is not at a place in a file (a failed open or write).
void report_problem(std::int32_t unit, const std::string &path, std::int64_t offset,
                    const std::string &cause);

// The system's words for the error number `err`.
std::string system_cause(int err);

}  // namespace zacc::kvdms

#endif
