// What --dry-run prints: the library call and the outputs, as JSON.
#ifndef ZACC_REPORT_DRY_RUN_H
#define ZACC_REPORT_DRY_RUN_H

#include <string>

#include "library_call.h"
#include "outputs.h"

namespace zacc::report_tool {

std::string describe_call(const library_call &call, const output_set *outputs);

}  // namespace zacc::report_tool

#endif
