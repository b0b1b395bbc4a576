#include "input_outcome.h"

#include "common/exit_status.h"
#include "common/input/unit_problems.h"

namespace zacc::python {

input_outcome finish_input(tools::accounting_input &input) {
  const std::int32_t unit = input.unit();
  if (const std::string stopped = tools::input_stopped(unit); !stopped.empty())
    throw tools::tool_error(tools::input_stop_status(unit), stopped);
  const bool sound = input.close();
  input_outcome out;
  out.input = tools::input_end_of(unit);
  if (!sound && out.input.end == tools::input_end::kind::damaged)
    out.damage_message = tools::input_end_line({"zacc", {}}, out.input).substr(sizeof "zacc: " - 1);
  else if (!sound)
    out.damage_message = input.damaged_name() + ": damaged accounting file";
  return out;
}

}  // namespace zacc::python
