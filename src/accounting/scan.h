// The pass over the accounting file for one identifier: picks out its
// records in the report period, tells full from short records, and hands
// every run to the statistics, the listings and the run log.
#ifndef ZACC_ACCOUNTING_SCAN_H
#define ZACC_ACCOUNTING_SCAN_H

#include <cstdint>

#include "accounting/accounting_channel.h"
#include "accounting/record_buffer.h"
#include "accounting/record_match.h"
#include "reports/report_context.h"
#include "stats/characteristic_stats.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"

namespace zacc::accounting {

struct scan_counters {
  std::int64_t window_count = 0;   // records of the period read so far, matching or not
  std::int64_t matched_count = 0;  // matching records of either layout
  std::int64_t run_count = 0;      // matching full records, damaged ones included
  std::int64_t short_count = 0;    // matching short records
  std::int64_t abnormal_count = 0;
  std::int64_t log_line_count = 6;  // lines on the current run-log page
  double log_vfru_total = 0.0;
  double matched_sp_cpu_total = 0.0;
};

// The per-identifier accumulators of the statistics.
struct identifier_stats {
  stats::identifier_class_stats classes;
  stats::characteristic_set characteristics;
  stats::resource_set resources;
};

struct scan_request {
  std::int64_t id_kind = 0;
  std::int64_t name_words = 0;
  const std::int64_t *name = nullptr;  // 8 text words
  std::int64_t lower_key = 0;
  std::int64_t upper_key = 0;
};

// The steps of one identifier's pass, from the match on. The sequential scan
// drives them record by record; the batch engine drives them from the
// positions it collected.
class identifier_scan {
 public:
  identifier_scan(reports::report_context &ctx, record_buffer &buffer, identifier_stats &stats,
                  scan_counters &counters, const scan_request &request)
      : ctx_(ctx), buffer_(buffer), stats_(stats), counters_(counters), request_(request) {}

  // Reads the whole file from where it stands to its end.
  void scan(accounting_channel &channel);

  // A matching record: the CPU total and the run-log page counter.
  void count_matching(double sp_cpu_seconds);
  // A matching short record, after count_matching.
  void take_short() { ++counters_.short_count; }
  // A matching full record (in the buffer), after count_matching.
  void take_full();

 private:
  reports::report_context &ctx_;
  record_buffer &buffer_;
  identifier_stats &stats_;
  scan_counters &counters_;
  const scan_request &request_;
};

}  // namespace zacc::accounting

#endif
