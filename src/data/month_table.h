// Runs by calendar month of their records' dates, and the first and last
// date seen, for one identifier or a whole call.
#ifndef ZACC_DATA_MONTH_TABLE_H
#define ZACC_DATA_MONTH_TABLE_H

#include <cstdint>
#include <vector>

#include "zacc/data.h"

namespace zacc::data {

class month_table {
 public:
  // The month of `d` (the no-date row when it is no calendar date), made
  // when first asked for; the dates seen so far include `d`.
  month_figures &month_of(const date &d);
  // Adds every month of `other` into this one, and its dates.
  void merge(const month_table &other);
  void clear();

  // Calendar order, the no-date row last.
  const std::vector<month_figures> &months() const { return months_; }
  date first() const { return first_; }
  date last() const { return last_; }

 private:
  month_figures &find_or_add(std::int64_t year, std::int64_t month);
  void see(const date &d);

  std::vector<month_figures> months_;
  std::size_t last_found_ = 0;  // records mostly come in date order
  date first_, last_;
};

}  // namespace zacc::data

#endif
