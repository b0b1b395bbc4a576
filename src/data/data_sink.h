// The figures of a call from the events of its passes: each identifier's
// runs by month from its events, and its statistics as the text reports have
// them (the engine's own, finished), appended in the call's order; the
// call's totals are the engine's own, so that every figure the text prints
// is the same double here. Only the months are summed here, in list order.
#ifndef ZACC_DATA_DATA_SINK_H
#define ZACC_DATA_DATA_SINK_H

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "accounting/run_events.h"
#include "data/month_table.h"
#include "engine/driver.h"
#include "stats/characteristic_stats.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"
#include "zacc/data.h"

namespace zacc::data {

class data_sink final : public engine::figures_sink {
 public:
  data_sink(report_data &out, std::function<void(const run_row &)> on_run)
      : out_(out), on_run_(std::move(on_run)) {}

  void identifier_begins(const accounting::identifier_event &id) override;
  void matched_record(std::int64_t) override {}
  void full_run(const accounting::run_event &run) override;
  void short_run(std::int64_t) override {}
  void identifier_ends(const accounting::match_counts &) override {}
  void identifier_figures(const engine::identifier_state &id) override;
  // Without per-run rows, which go out in list order, an identifier's runs
  // are counted by month on the thread that takes its pass.
  std::unique_ptr<engine::identifier_figures_sink> pass_sink(std::int64_t position) override;
  void identifier_figures(const engine::identifier_state &id,
                          engine::identifier_figures_sink &heard) override;

  void call_figures(const engine::call_totals &totals) override;
  // What on_run threw, which ended the call, if it did.
  std::exception_ptr host_failure() const { return host_failure_; }

 private:
  void tell_run(const accounting::run_event &run);

  report_data &out_;
  std::function<void(const run_row &)> on_run_;
  std::exception_ptr host_failure_;
  run_row row_;  // reused, so that its strings keep their storage

  // The identifier in its pass.
  std::int64_t position_ = 0;
  month_table months_;

  month_table grand_months_;  // the call's, in list order
};

}  // namespace zacc::data

#endif
