// One identifier's pass, whichever engine drives it: its records go through
// the scan's steps (the match, the counts), its statistics are taken from
// the events, and its lines go to the reports (and its events to the figures
// beside them, when given). The sequential engine drives it over the whole
// file, the one pass's first identifier record by record as the pass reads
// them, and a work by the records the pass hands on; finish_identifier ends
// it the same way for all.
#ifndef ZACC_ENGINE_IDENTIFIER_PASS_H
#define ZACC_ENGINE_IDENTIFIER_PASS_H

#include <array>
#include <cstdint>

#include "accounting/record_buffer.h"
#include "accounting/run_events.h"
#include "accounting/scan.h"
#include "engine/call_state.h"
#include "engine/sink_pair.h"
#include "engine/statistics_sink.h"
#include "reports/report_context.h"
#include "reports/report_sink.h"

namespace zacc::engine {

// After its pass: an identifier's statistics finished as the reports print
// them, and its sections of the per-identifier report (class table,
// characteristics, resource units) written to `ctx`.
void finish_identifier(reports::report_context &ctx, identifier_state &id);

class identifier_pass {
 public:
  // `buffer` holds each record as it is taken; `figures`, if not null,
  // hears every event after the reports.
  identifier_pass(accounting::record_buffer &buffer, const accounting::scan_request &request,
                  reports::report_context &ctx, accounting::run_sink *figures);
  identifier_pass(const identifier_pass &) = delete;
  identifier_pass &operator=(const identifier_pass &) = delete;

  // The pass's start: the state cleared, the identifier's opening lines.
  void begin(std::int64_t position, const std::array<std::int64_t, 8> &name,
             std::int64_t name_words);
  // The steps the records go through, from the match on.
  accounting::identifier_scan &scan() { return scan_; }
  // The pass's end, finished (finish_identifier).
  void end();

  identifier_state &state() { return id_; }
  const identifier_state &state() const { return id_; }

 private:
  reports::report_context &ctx_;
  identifier_state id_;
  reports::report_sink report_;
  sink_pair report_and_figures_;  // in the chain only when there are figures
  statistics_sink stats_;
  accounting::identifier_scan scan_;
};

}  // namespace zacc::engine

#endif
