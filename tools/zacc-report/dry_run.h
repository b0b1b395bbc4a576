// What --dry-run prints: the library call and the outputs, as JSON.
#ifndef ZACC_REPORT_DRY_RUN_H
#define ZACC_REPORT_DRY_RUN_H

#include <string>
#include <vector>

#include "library_call.h"
#include "outputs.h"

namespace zacc::report_tool {

// `figures`: the files of the figures in full (JSON, CSV tables, HTML).
std::string describe_call(const library_call &call, const output_set *outputs,
                          const std::vector<std::string> &figures);

}  // namespace zacc::report_tool

#endif
