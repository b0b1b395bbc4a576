// How the reading of a pass's accounting files ended, for the package's
// DamagedFile: the input's end and the tools' words for damage.
#ifndef ZACC_PYTHON_INPUT_OUTCOME_H
#define ZACC_PYTHON_INPUT_OUTCOME_H

#include <string>

#include "common/input/accounting_input.h"
#include "common/input/input_end.h"

namespace zacc::python {

struct input_outcome {
  tools::input_end input;
  std::string damage_message;  // "FILE: damaged record frame at ...", else ""
};

// Closes `input` after its pass; throws tools::tool_error when a stream or
// a compressed file stopped short (the input limit, a read error).
input_outcome finish_input(tools::accounting_input &input);

}  // namespace zacc::python

#endif
