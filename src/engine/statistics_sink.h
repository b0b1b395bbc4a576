// The statistics of an identifier from the events of its pass, taken before
// the next sink (the reports) hears of each event.
#ifndef ZACC_ENGINE_STATISTICS_SINK_H
#define ZACC_ENGINE_STATISTICS_SINK_H

#include <cstdint>

#include "accounting/run_events.h"
#include "engine/call_state.h"

namespace zacc::engine {

class statistics_sink final : public accounting::run_sink {
 public:
  statistics_sink(identifier_state &id, accounting::run_sink &next) : id_(id), next_(next) {}

  void identifier_begins(const accounting::identifier_event &id) override {
    next_.identifier_begins(id);
  }
  void matched_record(std::int64_t window_count) override { next_.matched_record(window_count); }
  // A run counts in its class; its characteristics and resource units only
  // when its SP part counted.
  void full_run(const accounting::run_event &run) override;
  void short_run(std::int64_t window_count) override { next_.short_run(window_count); }
  void identifier_ends(const accounting::match_counts &counts) override;

 private:
  identifier_state &id_;
  accounting::run_sink &next_;
};

}  // namespace zacc::engine

#endif
