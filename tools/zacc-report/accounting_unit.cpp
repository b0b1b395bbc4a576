#include "accounting_unit.h"

#include "exit_status.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

accounting_unit::accounting_unit(std::int32_t unit, const std::string &path) : unit_(unit) {
  if (kvdms_open_accounting(unit, path.c_str()) != 0)
    throw tool_error(exit_status::input, path + ": cannot be opened as an accounting file");
  open_ = true;
}

bool accounting_unit::close() {
  if (!open_) return true;
  open_ = false;
  return kvdms_close(unit_) == 0;
}

}  // namespace zacc::report_tool
