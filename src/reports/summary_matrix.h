// The run analysis matrix of the summary report: heading, one row per
// processed identifier under the page rule, separator, totals and legend.
#ifndef ZACC_REPORTS_SUMMARY_MATRIX_H
#define ZACC_REPORTS_SUMMARY_MATRIX_H

#include <array>
#include <cstdint>

#include "reports/report_context.h"
#include "stats/class_stats.h"

namespace zacc::reports {

struct matrix_row_values {
  const std::int64_t *name;                                  // 8 text words
  std::array<std::int64_t, stats::run_class_count> it_runs;  // classes 1..8
  std::array<std::int64_t, stats::sp_class_count> sp_runs;   // classes 1..5
  double vfru_total;                                         // id_vfru_total
  double sp_cpu_total;                                       // matched_sp_cpu_total
  double log_vfru_total;                                     // added to the VFRU column total
  std::int64_t run_count;
  std::int64_t abnormal_count;
  std::int64_t short_count;  // counted in the TOT column's total, not in the row

  std::int64_t sp_total() const {
    std::int64_t t = 0;
    for (std::int64_t v : sp_runs) t += v;
    return t;
  }
};

// The matrix's totals over the rows taken in, in their order: the totals
// line's figures, and the sum of the rows' VFRU column, which it does not
// print.
struct matrix_totals {
  std::array<std::int64_t, stats::run_class_count> it_runs{};
  std::array<std::int64_t, stats::sp_class_count> sp_runs{};
  // Counted SP parts of classes 1..5 and short records: the TOT column's
  // total and the listings' count of transaction records.
  std::int64_t records = 0;
  double vfru_total = 0.0;      // of the rows' VFRU column
  double log_vfru_total = 0.0;  // the totals line's VFRU: run-log VFRU of the rows
  double sp_cpu_total = 0.0;
  std::int64_t run_count = 0;
  std::int64_t abnormal_count = 0;

  void add(const matrix_row_values &row);
};

class summary_matrix {
 public:
  explicit summary_matrix(std::int64_t id_kind) : id_kind_(id_kind) {}

  void write_heading(report_context &ctx);
  // `processed_count` includes this identifier.
  void write_row(report_context &ctx, const matrix_row_values &row, std::int64_t processed_count);
  void write_closing(report_context &ctx, std::int64_t id_count, const matrix_totals &totals);

 private:
  std::int64_t id_kind_;
  std::int64_t line_count_ = 10;  // the first page's header lines are not counted
};

}  // namespace zacc::reports

#endif
