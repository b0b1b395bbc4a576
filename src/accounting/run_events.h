// What the pass over the accounting file for one identifier tells its
// consumers, in record order: the identifier's start, every matching record,
// the run of each matching full record, each matching short record, and the
// end with the counts. Everything a consumer needs travels in the events;
// what they point at stays valid only while the event is being handled.
#ifndef ZACC_ACCOUNTING_RUN_EVENTS_H
#define ZACC_ACCOUNTING_RUN_EVENTS_H

#include <cstdint>

#include "stats/class_stats.h"

namespace zacc::accounting {

// The identifier of a pass.
struct identifier_event {
  std::int64_t position = 0;           // in the call's list, 1-based
  const std::int64_t *name = nullptr;  // 8 text words, the same for the whole pass
  std::int64_t name_words = 0;         // as the call gives it
};

// A matching full record, as its run.
struct run_event {
  std::int64_t window_count;  // the record's number among the records of the period
  int class_number;           // 1..8; 0 for a record of no known run type
  bool abnormal;              // the run ended abnormally (never for class 0)
  stats::run_steps steps;
  std::int64_t edit_flag;
  double vfru_used;  // taken as 0.0 when the SP part ended abnormally
  // The record's date, as the period test reads it: month, day, year.
  std::int64_t run_month, run_day, run_year;
  // Text fields of the record.
  const char *date_text;        // 3 words
  const char *time_text;        // 3 words
  const char *run_id;           // 2 words
  const char *logon_id;         // 6 words
  const char *account_no;       // 2 words
  const char *project_id;       // 2 words
  const char *project_name;     // 8 words
  const char *user_name;        // 5 words
  const char *input_file_name;  // 20 words
  // Its arrays.
  const std::int64_t *characteristics;  // 40; null when the pass did not ask for them
  const std::int16_t *resource_usage;   // 100
  const float *resource_units;          // 100
};

// What the pass counted of the identifier's matching records.
struct match_counts {
  std::int64_t matched = 0;           // matching records of either layout
  std::int64_t runs = 0;              // matching full records, damaged ones included
  std::int64_t shorts = 0;            // matching short records
  std::int64_t abnormal = 0;          // runs that ended abnormally
  double log_vfru_total = 0.0;        // VFRU used of the runs, each below 1.0e7, in record order
  double matched_sp_cpu_total = 0.0;  // accepted SP CPU seconds of the matching records
};

class run_sink {
 public:
  virtual void identifier_begins(const identifier_event &id) = 0;
  // Every matching record, before its full_run or short_run.
  virtual void matched_record(std::int64_t window_count) = 0;
  virtual void full_run(const run_event &run) = 0;
  virtual void short_run(std::int64_t window_count) = 0;
  virtual void identifier_ends(const match_counts &counts) = 0;

 protected:
  ~run_sink() = default;
};

}  // namespace zacc::accounting

#endif
