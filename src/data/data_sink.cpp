#include "data/data_sink.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "zacc/format/text_words.h"

namespace zacc::data {

namespace {

using index = std::size_t;

// The public header states the counts for its users; they are the engine's.
static_assert(class_count == format::run_class_count && sp_class_count == format::sp_class_count);
static_assert(class_steps.size() == stats::run_step_count &&
              class_steps[it_step].class_count == stats::shown_classes[stats::it_step] &&
              class_steps[sp_step].class_count == stats::shown_classes[stats::sp_step] &&
              index{it_step} == stats::it_step && index{sp_step} == stats::sp_step);
static_assert(resource_type_count == stats::resource_type_count);

// The count is in text words, not bytes; the span covers count times text_word_size bytes.
std::span<const unsigned char> words(const void *at, std::size_t count) {
  return {static_cast<const unsigned char *>(at), count * format::text_word_size};
}

// Clearing before appending replaces the old text while letting the string reuse its storage.
void set_text(std::string &to, const void *at, std::size_t count) {
  to.clear();
  format::append_trimmed_text(words(at, count), to);
}

// The matrix figures of a row (reports::matrix_row_values) or of the
// totals line (reports::matrix_totals), which name them alike.
template <class Matrix>
matrix_figures matrix_of(const Matrix &m) {
  matrix_figures f;
  std::copy(m.it_runs.begin(), m.it_runs.end(), f.it_runs.begin());
  std::copy(m.sp_runs.begin(), m.sp_runs.end(), f.sp_runs.begin());
  for (std::int64_t runs : m.sp_runs) f.sp_runs_total += runs;
  f.resource_units_total = m.vfru_total;
  f.sp_cpu_seconds_total = m.sp_cpu_total;
  f.run_count = m.run_count;
  f.abnormal_count = m.abnormal_count;
  return f;
}

// The totals line of a class table, an identifier's or the call's.
template <class Classes>
class_totals class_totals_of(const Classes &s) {
  class_totals t;
  for (const class_step k : {it_step, sp_step}) {
    t.runs(k) = s.steps[k].runs_total;
    t.cpu_seconds(k) = s.steps[k].cpu_total;
  }
  t.link_runs = s.link_runs_total;
  t.oldmod_runs = s.oldmod_runs_total;
  return t;
}

// Class `c` of a step's statistics, an identifier's or the call's.
template <class Step>
step_figures step_of(const Step &s, index c) {
  return {s.runs[c], s.cpu_sum[c], s.cpu_min[c], s.cpu_max[c], s.cpu_avg[c], s.cpu_rejected[c]};
}

// The statistics are numbered from 1 and the output array from 0, so figure k lands in slot k - 1.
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
  if (stats::counts_in_run_log_vfru(run.vfru_used)) m.vfru_run_log += run.vfru_used;
  m.vfru_resource_units += run_units;
}

// One identifier's months, counted apart from the others'.
class identifier_months final : public engine::identifier_figures_sink {
 public:
  explicit identifier_months(std::int64_t at) : position(at) {}
  void identifier_begins(const accounting::identifier_event &) override {}
  void matched_record(std::int64_t) override {}
  // Touches only this object's table, so passes with separate sinks share no month counts.
  void full_run(const accounting::run_event &run) override { count_run(months, run); }
  void short_run(std::int64_t) override {}
  void identifier_ends(const accounting::match_counts &) override {}

  // Kept here because the data_sink does not hear this pass begin; identifier_figures takes the
  // list position from it.
  std::int64_t position;
  month_table months;
};

}  // namespace

// Starts the month table afresh, so that the previous identifier's runs do not leak into this one.
void data_sink::identifier_begins(const accounting::identifier_event &id) {
  position_ = id.position;
  months_.clear();
}

void data_sink::full_run(const accounting::run_event &run) {
  count_run(months_, run);
  if (on_run_) tell_run(run);
}

std::unique_ptr<engine::identifier_figures_sink> data_sink::pass_sink(std::int64_t position) {
  if (on_run_) return nullptr;
  return std::make_unique<identifier_months>(position);
}

void data_sink::identifier_figures(const engine::identifier_state &id,
                                   engine::identifier_figures_sink &heard) {
  // The cast is unchecked, so heard must be a sink that own_sink made. Its table is moved out,
  // which leaves it spent; after that the identifier follows the same path as one heard directly.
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
  try {
    on_run_(r);
  } catch (...) {
    host_failure_ = std::current_exception();
    throw;
  }
}

void data_sink::identifier_figures(const engine::identifier_state &state) {
  const stats::identifier_class_stats &s = state.classes;
  const accounting::match_counts &counts = state.counts;
  identifier_data id;
  id.position = position_;
  set_text(id.name, state.name.data(), state.name.size());
  id.matrix = matrix_of(engine::matrix_row_of(state));
  id.run_log = {counts.matched, counts.runs, counts.shorts, counts.abnormal, counts.log_vfru_total};

  for (index c = 1; c <= static_cast<index>(class_count); ++c) {
    class_figures &f = id.classes[c - 1];
    for (const class_step k : {it_step, sp_step}) f.step(k) = step_of(s.steps[k], c);
    f.link_runs = s.link_runs[c];
    f.oldmod_runs = s.oldmod_runs[c];
  }
  id.class_total = class_totals_of(s);
  copy_characteristics(id.characteristics, state.characteristics);
  copy_resources(id.resources, state.resources);
  id.months = months_.months();
  id.first_run_date = months_.first();
  id.last_run_date = months_.last();

  // The call's months: the one total the text has no figure of.
  grand_months_.merge(months_);
  out_.identifiers.push_back(std::move(id));
}

void data_sink::call_figures(const engine::call_totals &totals) {
  totals_data &t = out_.totals;
  t.identifier_count = totals.id_count;
  t.processed_count = totals.processed_count;
  t.matrix = matrix_of(totals.matrix);
  t.matrix_vfru_total = totals.matrix.log_vfru_total;
  t.transaction_records = totals.matrix.records;
  const stats::grand_class_stats &g = totals.classes;
  for (index c = 1; c <= static_cast<index>(class_count); ++c) {
    grand_class_figures &f = t.classes[c - 1];
    for (const class_step k : {it_step, sp_step}) {
      const stats::grand_step_stats &from = g.steps[k];
      grand_step_figures &to = f.step(k);
      to.figures = step_of(from, c);
      to.most_runs = from.most_runs[c];
      to.fewest_runs = from.fewest_runs[c];
      to.average_runs = from.avg_runs[c];
    }
    f.link_runs = g.link_runs[c];
    f.oldmod_runs = g.oldmod_runs[c];
    f.active_identifiers = g.active_identifiers[c];
  }
  t.class_total = class_totals_of(g);
  copy_characteristics(t.characteristics, totals.characteristics);
  copy_resources(t.resources, totals.resources);
  t.resource_units_in_range_total = totals.resources.summary_vfru_total();
  const stats::summary_left_out left_out = totals.resources.left_out_of_summary_total();
  t.resource_types_left_out = left_out.types;
  t.resource_units_left_out = left_out.units;
  t.months = grand_months_.months();
  t.first_run_date = grand_months_.first();
  t.last_run_date = grand_months_.last();
}

}  // namespace zacc::data
