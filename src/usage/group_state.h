// A group in the one pass: its key (period and identifiers as compared)
// and the accumulators of an identifier's statistics, and the sink that
// puts the scan's events into the group in hand.
#ifndef ZACC_USAGE_GROUP_STATE_H
#define ZACC_USAGE_GROUP_STATE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "accounting/record_match.h"
#include "accounting/run_events.h"
#include "stats/class_stats.h"
#include "stats/resource_stats.h"
#include "usage/units_sum.h"
#include "zacc/format/date_key.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

using accounting::name_words_t;

struct group_key {
  std::int64_t when = 0;
  std::array<name_words_t, max_group_kinds> names{};
  bool operator==(const group_key &) const = default;
};

struct key_hash {
  std::size_t operator()(const group_key &k) const {
    std::uint64_t h = static_cast<std::uint64_t>(k.when) * 0x9e3779b97f4a7c15u;
    for (const name_words_t &n : k.names)
      for (std::uint64_t w : n) h = (h ^ w) * 0x100000001b3u + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

// Each counted run's resource units summed in type order, and those sums
// added in run order: the resource set's VFRU total without its figures by
// type. A sum shown exact is taken at once (units_sum.h); the others of a
// few runs are taken together, each in its own chain.
class run_units_sum {
 public:
  void add(const float *units) {
    double sum;
    if (exact_units_total(units, sum)) {
      add_sum(sum);
      return;
    }
    // Room for runs summed together only in a group that has such runs.
    if (!pending_) pending_ = std::make_unique<pending_runs>();
    std::memcpy((*pending_)[static_cast<std::size_t>(count_)].data(), units, sizeof(*pending_)[0]);
    if (++count_ == together) settle();
  }
  // A run's units summed already (in type order).
  void add_sum(double sum) {
    settle();
    total_ += sum;
  }
  double total() {
    settle();
    return total_;
  }

 private:
  static constexpr int together = 4;
  static constexpr std::size_t types = stats::resource_type_count;
  void settle() {
    if (count_ == 0) return;
    const pending_runs &pending = *pending_;
    if (count_ == together) {
      const float *const runs[together] = {pending[0].data(), pending[1].data(), pending[2].data(),
                                           pending[3].data()};
      double sums[together];
      stats::four_run_units_totals(runs, sums);
      for (double s : sums) total_ += s;
    } else {
      for (int k = 0; k < count_; ++k)
        total_ += stats::run_units_total(pending[static_cast<std::size_t>(k)].data());
    }
    count_ = 0;
  }
  using pending_runs = std::array<std::array<float, types>, together>;
  double total_ = 0.0;
  int count_ = 0;
  std::unique_ptr<pending_runs> pending_;
};

// The members of a group's figures that the accumulators of runs do not
// hold.
struct group_counts {
  std::int64_t records = 0, runs = 0, short_records = 0, abnormal = 0;
  std::array<std::int64_t, class_count> runs_by_class{};
  std::int64_t unclassified_runs = 0;
  double matched_sp_cpu_seconds = 0.0, run_sp_cpu_seconds = 0.0, vfru_used = 0.0;
  run_date first_run, last_run;
};

// The accumulators of an identifier's statistics: with the figures by
// resource type, its resource set; without, only each counted run's
// resource units summed, as the resource set sums them.
struct run_accumulators {
  explicit run_accumulators(bool by_type)
      : resources(by_type ? std::make_unique<stats::resource_set>() : nullptr) {}
  stats::identifier_class_stats classes;
  std::unique_ptr<stats::resource_set> resources;
  run_units_sum units;
};

// A group in the pass. Its accumulators of runs are made at its first
// run: a group of short records only (whose bytes where names lie need not
// be names, so that a file can have thousands) has none.
struct group_state {
  group_key key;
  std::size_t lane = 0;  // of the threads that take its records
  bool by_type = true;
  group_counts counts;
  std::unique_ptr<run_accumulators> runs;
};

inline void see_date(group_counts &f, const run_date &d) {
  const auto key = [](const run_date &x) { return format::date_key(x.month, x.day, x.year); };
  if (f.first_run.year == 0 || key(d) < key(f.first_run)) f.first_run = d;
  if (f.last_run.year == 0 || key(d) > key(f.last_run)) f.last_run = d;
}

// What a run tells its group besides its resources, as the scan's event
// on it has it.
struct run_facts {
  int class_number = 0;
  bool abnormal = false;
  stats::run_steps steps{};
  double vfru_used = 0.0;
  run_date date;
};

inline run_facts facts_of(const accounting::run_event &run) {
  return {run.class_number,
          run.abnormal,
          run.steps,
          run.vfru_used,
          {run.run_month, run.run_day, run.run_year}};
}

// Counts the run in `g`; true when its resources count (its SP part was
// counted), for the caller to add them.
inline bool add_run(group_state &g, const run_facts &run) {
  group_counts &f = g.counts;
  ++f.runs;
  if (run.abnormal) ++f.abnormal;
  if (run.class_number >= 1 && run.class_number <= class_count)
    ++f.runs_by_class[static_cast<std::size_t>(run.class_number - 1)];
  else
    ++f.unclassified_runs;
  if (stats::is_accepted_cpu(run.steps.sp_cpu_seconds))
    f.run_sp_cpu_seconds += run.steps.sp_cpu_seconds;
  if (run.vfru_used < 1.0e7) f.vfru_used += run.vfru_used;
  if (format::is_calendar_day(run.date.month, run.date.day, run.date.year)) see_date(f, run.date);
  if (!g.runs) g.runs = std::make_unique<run_accumulators>(g.by_type);
  return g.runs->classes.add(run.steps, run.class_number);
}

// Hears nothing: a walk's own steps that keep only the buffer.
class no_sink final : public accounting::run_sink {
 public:
  void identifier_begins(const accounting::identifier_event &) override {}
  void matched_record(std::int64_t) override {}
  void full_run(const accounting::run_event &) override {}
  void short_run(std::int64_t) override {}
  void identifier_ends(const accounting::match_counts &) override {}
};

// Hears the scan's steps for the group in hand.
class group_sink final : public accounting::run_sink {
 public:
  group_state *group = nullptr;

  void identifier_begins(const accounting::identifier_event &) override {}
  void matched_record(std::int64_t) override { ++group->counts.records; }
  void short_run(std::int64_t) override { ++group->counts.short_records; }
  void identifier_ends(const accounting::match_counts &) override {}
  void full_run(const accounting::run_event &run) override {
    group_state &g = *group;
    if (!add_run(g, facts_of(run))) return;
    if (g.by_type)
      g.runs->resources->add(run.resource_usage, run.resource_units);
    else
      g.runs->units.add(run.resource_units);
  }
};

}  // namespace zacc::usage

#endif
