// The open units by number. Any 32-bit number may name a unit; the few that
// a host opens are kept in a short list searched front to back.
#ifndef ZACC_PLATFORM_KVDMS_UNIT_TABLE_H
#define ZACC_PLATFORM_KVDMS_UNIT_TABLE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "accounting_unit.h"
#include "report_unit.h"

namespace zacc::kvdms {

class unit_table {
 public:
  // The unit of that number if it is open and of that kind, else null.
  accounting_unit *accounting(std::int32_t number) {
    slot *s = find(number);
    return s ? s->accounting.get() : nullptr;
  }
  report_unit *report(std::int32_t number) {
    slot *s = find(number);
    return s ? s->report.get() : nullptr;
  }

  // Adds an open unit; the number must not be in use (close it first).
  void add(std::int32_t number, std::unique_ptr<accounting_unit> unit);
  void add(std::int32_t number, std::unique_ptr<report_unit> unit);

  // Closes and forgets the unit: 0 = ok, 1 = it failed or was not open.
  int close(std::int32_t number);

  // Every accounting unit looks at its file's size again before it reads on.
  void forget_size_checks() {
    for (slot &s : slots_)
      if (s.accounting) s.accounting->forget_size_check();
  }

 private:
  struct slot {
    std::int32_t number;
    std::unique_ptr<accounting_unit> accounting;
    std::unique_ptr<report_unit> report;
  };

  slot *find(std::int32_t number) {
    for (slot &s : slots_) {
      if (s.number == number) return &s;
    }
    return nullptr;
  }

  std::vector<slot> slots_;
};

}  // namespace zacc::kvdms

#endif
