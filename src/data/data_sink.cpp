#include "data/data_sink.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "zacc/format/text_words.h"

namespace zacc::data {

namespace {

using index = std::size_t;

std::span<const unsigned char> words(const void *at, std::size_t count) {
  return {static_cast<const unsigned char *>(at), count * format::text_word_size};
}

void set_text(std::string &to, const void *at, std::size_t count) {
  to.clear();
  format::append_trimmed_text(words(at, count), to);
}

step_figures step_of(std::int64_t runs, double sum, double minimum, double maximum, double average,
                     std::int64_t rejected) {
  return {runs, sum, minimum, maximum, average, rejected};
}

void copy_characteristics(std::array<characteristic_figures, characteristic_count> &to,
                          const stats::characteristic_set &from) {
  for (index k = 1; k <= static_cast<index>(characteristic_count); ++k) {
    const stats::characteristic_stats &s = from[k];
    to[k - 1] = {s.sum, s.accepted, s.minimum, s.maximum, s.average};
  }
}

void copy_resources(std::array<resource_figures, resource_type_count> &to,
                    const stats::resource_set &from) {
  for (index t = 1; t <= static_cast<index>(resource_type_count); ++t)
    to[t - 1] = {from[t].usage, from[t].units};
}

// A run into its month of `months`.
void count_run(month_table &months, const accounting::run_event &run) {
  // As the statistics of the text: resource units count only when the
  // run's SP part did.
  const double run_units = stats::sp_part_counts(run.steps, run.class_number)
                               ? stats::run_units_total(run.resource_units)
                               : 0.0;
  month_figures &m = months.month_of({run.run_month, run.run_day, run.run_year});
  ++m.runs;
  if (run.abnormal) ++m.abnormal_count;
  if (run.class_number >= 1 && run.class_number <= class_count)
    ++m.runs_by_class[static_cast<index>(run.class_number - 1)];
  else
    ++m.unclassified_runs;
  if (stats::is_accepted_cpu(run.steps.sp_cpu_seconds))
    m.sp_cpu_seconds += run.steps.sp_cpu_seconds;
  if (run.vfru_used < 1.0e7) m.vfru_run_log += run.vfru_used;
  m.vfru_resource_units += run_units;
}

// One identifier's months, counted apart from the others'.
class identifier_months final : public engine::identifier_figures_sink {
 public:
  explicit identifier_months(std::int64_t at) : position(at) {}
  void identifier_begins(const accounting::identifier_event &) override {}
  void matched_record(std::int64_t) override {}
  void full_run(const accounting::run_event &run) override { count_run(months, run); }
  void short_run(std::int64_t) override {}
  void identifier_ends(const accounting::match_counts &) override {}

  std::int64_t position;
  month_table months;
};

}  // namespace

void data_sink::identifier_begins(const accounting::identifier_event &id) {
  position_ = id.position;
  months_.clear();
}

void data_sink::full_run(const accounting::run_event &run) {
  count_run(months_, run);
  if (on_run_) tell_run(run);
}

std::unique_ptr<engine::identifier_figures_sink> data_sink::own_sink(std::int64_t position) {
  if (on_run_) return nullptr;
  return std::make_unique<identifier_months>(position);
}

void data_sink::identifier_figures(const engine::identifier_state &id,
                                   engine::identifier_figures_sink &heard) {
  auto &own = static_cast<identifier_months &>(heard);
  position_ = own.position;
  months_ = std::move(own.months);
  identifier_figures(id);
}

void data_sink::tell_run(const accounting::run_event &run) {
  run_row &r = row_;
  r.position = position_;
  r.record_number = run.window_count;
  r.run_date = {run.run_month, run.run_day, run.run_year};
  // The texts as the run log prints them (the time in two words).
  set_text(r.date_text, run.date_text, 3);
  set_text(r.time_text, run.time_text, 2);
  set_text(r.kind, stats::kind_word(run.edit_flag), 1);
  set_text(r.class_name, stats::class_word(run.class_number), 1);
  set_text(r.run_id, run.run_id, 2);
  set_text(r.account_no, run.account_no, 2);
  set_text(r.project_id, run.project_id, 2);
  set_text(r.project_name, run.project_name, 8);
  set_text(r.user_name, run.user_name, 5);
  set_text(r.input_file_name, run.input_file_name, 20);
  r.class_number = run.class_number;
  r.abnormal = run.abnormal;
  r.it_ran = run.steps.it_ran;
  r.it_return_code = run.steps.it_return_code;
  r.it_cpu_seconds = run.steps.it_cpu_seconds;
  r.sp_ran = run.steps.sp_ran;
  r.sp_return_code = run.steps.sp_return_code;
  r.sp_cpu_seconds = run.steps.sp_cpu_seconds;
  r.vfru_used = run.vfru_used;
  on_run_(r);
}

void data_sink::identifier_figures(const engine::identifier_state &state) {
  const stats::identifier_class_stats &s = state.classes;
  const accounting::match_counts &counts = state.counts;
  identifier_data id;
  id.position = position_;
  set_text(id.name, state.name.data(), state.name.size());
  matrix_figures &row = id.matrix;
  for (index c = 1; c <= static_cast<index>(class_count); ++c) row.it_runs[c - 1] = s.it_runs[c];
  for (index c = 1; c <= static_cast<index>(sp_class_count); ++c) {
    row.sp_runs[c - 1] = s.sp_runs[c];
    row.sp_runs_total += s.sp_runs[c];
  }
  row.resource_units_total = state.resources.vfru_total();
  row.sp_cpu_seconds_total = counts.matched_sp_cpu_total;
  row.run_count = counts.runs;
  row.abnormal_count = counts.abnormal;
  id.run_log = {counts.matched, counts.runs, counts.shorts, counts.abnormal, counts.log_vfru_total};

  for (index c = 1; c <= static_cast<index>(class_count); ++c) {
    class_figures &f = id.classes[c - 1];
    f.it = step_of(s.it_runs[c], s.it_cpu_sum[c], s.it_cpu_min[c], s.it_cpu_max[c], s.it_cpu_avg[c],
                   s.it_cpu_rejected[c]);
    f.sp = step_of(s.sp_runs[c], s.sp_cpu_sum[c], s.sp_cpu_min[c], s.sp_cpu_max[c], s.sp_cpu_avg[c],
                   s.sp_cpu_rejected[c]);
    f.link_runs = s.link_runs[c];
    f.oldmod_runs = s.oldmod_runs[c];
  }
  id.class_total = {s.it_runs_total,     s.sp_runs_total, s.link_runs_total,
                    s.oldmod_runs_total, s.it_cpu_total,  s.sp_cpu_total};
  copy_characteristics(id.characteristics, state.characteristics);
  copy_resources(id.resources, state.resources);
  id.months = months_.months();
  id.first_run_date = months_.first();
  id.last_run_date = months_.last();

  // Into the totals as the text's grand figures take the identifier in.
  grand_classes_.merge(s);
  grand_characteristics_.merge(state.characteristics);
  grand_resources_.merge(state.resources);
  grand_months_.merge(months_);
  totals_data &t = out_.totals;
  ++t.processed_count;
  for (index c = 0; c < row.it_runs.size(); ++c) t.matrix.it_runs[c] += row.it_runs[c];
  for (index c = 0; c < row.sp_runs.size(); ++c) t.matrix.sp_runs[c] += row.sp_runs[c];
  t.matrix.sp_runs_total += row.sp_runs_total;
  t.matrix.resource_units_total += row.resource_units_total;
  t.matrix.sp_cpu_seconds_total += row.sp_cpu_seconds_total;
  t.matrix_vfru_total += counts.log_vfru_total;
  t.transaction_records += row.sp_runs_total + counts.shorts;
  t.matrix.run_count += counts.runs;
  t.matrix.abnormal_count += counts.abnormal;

  out_.identifiers.push_back(std::move(id));
}

void data_sink::finish(std::int64_t id_count) {
  grand_classes_.finish(id_count);
  grand_characteristics_.finish(grand_classes_.grand_sp_runs[4]);
  totals_data &t = out_.totals;
  t.identifier_count = id_count;
  const stats::grand_class_stats &g = grand_classes_;
  for (index c = 1; c <= static_cast<index>(class_count); ++c) {
    grand_class_figures &f = t.classes[c - 1];
    f.it.figures =
        step_of(g.grand_it_runs[c], g.grand_it_cpu_sum[c], g.grand_it_cpu_min[c],
                g.grand_it_cpu_max[c], g.grand_it_cpu_avg[c], g.grand_it_cpu_rejected[c]);
    f.it.most_runs = g.most_it_runs[c];
    f.it.fewest_runs = g.fewest_it_runs[c];
    f.it.average_runs = g.avg_it_runs[c];
    f.sp.figures =
        step_of(g.grand_sp_runs[c], g.grand_sp_cpu_sum[c], g.grand_sp_cpu_min[c],
                g.grand_sp_cpu_max[c], g.grand_sp_cpu_avg[c], g.grand_sp_cpu_rejected[c]);
    f.sp.most_runs = g.most_sp_runs[c];
    f.sp.fewest_runs = g.fewest_sp_runs[c];
    f.sp.average_runs = g.avg_sp_runs[c];
    f.link_runs = g.grand_link_runs[c];
    f.oldmod_runs = g.grand_oldmod_runs[c];
    f.active_identifiers = g.active_identifiers[c];
  }
  t.class_total = {g.grand_it_runs_total,     g.grand_sp_runs_total, g.grand_link_runs_total,
                   g.grand_oldmod_runs_total, g.grand_it_cpu_total,  g.grand_sp_cpu_total};
  copy_characteristics(t.characteristics, grand_characteristics_);
  copy_resources(t.resources, grand_resources_);
  t.resource_units_in_range_total = grand_resources_.summary_vfru_total();
  t.months = grand_months_.months();
  t.first_run_date = grand_months_.first();
  t.last_run_date = grand_months_.last();
}

}  // namespace zacc::data
