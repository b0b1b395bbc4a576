// The text reports' sink and, when the call has one, the data sink: each
// event goes to the reports first, then to the data.
#ifndef ZACC_ENGINE_SINK_PAIR_H
#define ZACC_ENGINE_SINK_PAIR_H

#include <cstdint>

#include "accounting/run_events.h"

namespace zacc::engine {

class sink_pair final : public accounting::run_sink {
 public:
  sink_pair(accounting::run_sink &first, accounting::run_sink *second)
      : first_(first), second_(second) {}

  void identifier_begins(const accounting::identifier_event &id) override {
    first_.identifier_begins(id);
    if (second_) second_->identifier_begins(id);
  }
  void matched_record(std::int64_t window_count) override {
    first_.matched_record(window_count);
    if (second_) second_->matched_record(window_count);
  }
  void full_run(const accounting::run_event &run) override {
    first_.full_run(run);
    if (second_) second_->full_run(run);
  }
  void short_run(std::int64_t window_count) override {
    first_.short_run(window_count);
    if (second_) second_->short_run(window_count);
  }
  void identifier_ends(const accounting::match_counts &counts) override {
    first_.identifier_ends(counts);
    if (second_) second_->identifier_ends(counts);
  }

 private:
  accounting::run_sink &first_;
  accounting::run_sink *second_;
};

}  // namespace zacc::engine

#endif
