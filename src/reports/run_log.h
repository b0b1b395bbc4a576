// The run log of one identifier on the per-identifier report: its header
// (again at every page break), one entry per full record, and its closing.
#ifndef ZACC_REPORTS_RUN_LOG_H
#define ZACC_REPORTS_RUN_LOG_H

#include <cstdint>

#include "reports/report_context.h"

namespace zacc::reports {

// What an entry prints. Text fields point at text words of the record.
struct run_log_entry {
  const void *date_text;   // 3 words
  const void *time_words;  // 2 words
  const char *kind_word;   // 1 word
  const char *class_word;  // 1 word
  std::int64_t it_ran, it_return_code;
  double it_cpu_seconds;
  std::int64_t sp_ran, sp_return_code;
  double sp_cpu_seconds;
  const void *run_id;  // 2 words
  double vfru_used;
  const void *account_no;       // 2 words
  const void *project_id;       // 2 words
  const void *project_name;     // 8 words
  const void *user_name;        // 5 words
  const void *input_file_name;  // 20 words
};

// `name` is the identifier's 8 text words.
void write_run_log_header(report_context &ctx, const std::int64_t *name);
void write_run_log_entry(report_context &ctx, const run_log_entry &entry);
void write_run_log_closing(report_context &ctx, std::int64_t runs, std::int64_t abnormal,
                           double vfru_total);

}  // namespace zacc::reports

#endif
