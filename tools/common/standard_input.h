// Standard input as a file the tools must not write over.
#ifndef ZACC_TOOLS_COMMON_STANDARD_INPUT_H
#define ZACC_TOOLS_COMMON_STANDARD_INPUT_H

#include <optional>

#include "common/os.h"

namespace zacc::tools::os {

// The identity of the file standard input reads, or nullopt when it is a
// pipe, a terminal or closed: nothing an output could be.
std::optional<file_identity> identify_stdin();

}  // namespace zacc::tools::os

#endif
