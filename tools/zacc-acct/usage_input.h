// The usage pass over the files of a run, as zacc-acct usage and the
// Python package make it: in place over a mapped file's bytes where they
// are sound, else record by record through the unit.
#ifndef ZACC_ACCT_USAGE_INPUT_H
#define ZACC_ACCT_USAGE_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "zacc/usage/usage.h"

namespace zacc::acct {

// `paths` are open on `unit` (tools::accounting_input).
usage::result tally_input(const std::vector<std::string> &paths, std::int32_t unit,
                          usage::request asked);

}  // namespace zacc::acct

#endif
