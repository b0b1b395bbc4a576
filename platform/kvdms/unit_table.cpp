/*
 * Keeps both kinds of unit in one list: each add fills one of a slot's two pointers, and close
 * tells by them whether to ask for damage or to close a report.
 */
#include "unit_table.h"

namespace zacc::kvdms {

void unit_table::add(std::int32_t number, std::unique_ptr<accounting_unit> unit) {
  slots_.push_back(slot{number, std::move(unit), nullptr});
}

void unit_table::add(std::int32_t number, std::unique_ptr<report_unit> unit) {
  slots_.push_back(slot{number, nullptr, std::move(unit)});
}

int unit_table::close(std::int32_t number) {
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->number != number) continue;
    const bool ok = it->accounting ? !it->accounting->damaged() : it->report->close();
    slots_.erase(it);
    return ok ? 0 : 1;
  }
  return 1;
}

}  // namespace zacc::kvdms
