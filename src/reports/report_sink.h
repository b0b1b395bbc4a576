// The reports' side of an identifier's pass: the processing and runs lines of
// the progress and diagnostic listings, a line for every run in the
// diagnostic listing, and the identifier's run log with its page rule.
#ifndef ZACC_REPORTS_REPORT_SINK_H
#define ZACC_REPORTS_REPORT_SINK_H

#include <array>
#include <cstdint>

#include "accounting/run_events.h"
#include "reports/report_context.h"

namespace zacc::reports {

class report_sink final : public accounting::run_sink {
 public:
  explicit report_sink(report_context &ctx) : ctx_(ctx) {}

  void identifier_begins(const accounting::identifier_event &id) override;
  // Three run-log lines more; past the page length a new page with the
  // header, before the record's entry.
  void matched_record(std::int64_t window_count) override;
  void full_run(const accounting::run_event &run) override;
  void short_run(std::int64_t) override {}  // a short record prints nothing
  void identifier_ends(const accounting::match_counts &counts) override;

 private:
  report_context &ctx_;
  std::array<std::int64_t, 8> name_{};  // the identifier's, for the header of each run-log page
  std::int64_t log_line_count_ = 6;     // lines on the current run-log page
};

}  // namespace zacc::reports

#endif
