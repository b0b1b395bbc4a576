#include "stats/class_stats.h"

#include <cstddef>

#include "stats/tables.h"

namespace zacc::stats {

namespace {

using index = std::size_t;

// One step's CPU seconds into the class's sum, minimum and maximum, or into
// its rejected count.
inline void add_cpu(double x, double &sum, double &minimum, double &maximum,
                    std::int64_t &rejected) {
  // The caller has already counted the run, so a rejected time keeps its place in the run count
  // but stays out of sum, minimum and maximum.
  if (!is_accepted_cpu(x)) {
    ++rejected;
    return;
  }
  sum += x;
  if (x < minimum) minimum = x;
  if (x > maximum) maximum = x;
}

// Divides by accepted times only: a sum of 30.0 over 4 runs with 1 rejected gives 10.0. With none
// accepted the result is 0.0, not a division by zero.
inline double average(double sum, std::int64_t runs, std::int64_t rejected) {
  const std::int64_t accepted = runs - rejected;
  return accepted > 0 ? sum / static_cast<double>(accepted) : 0.0;
}

inline void finish_minimum(double &minimum) {
  // Exact comparison works because accepted times lie below 100000.0 and can never equal the start
  // value.
  if (minimum == empty_cpu_minimum) minimum = 0.0;
}

// Most/fewest per identifier over the identifiers active in the class.
inline void take_extremes(std::int64_t runs, bool first, std::int64_t &most, std::int64_t &fewest) {
  if (runs > most) most = runs;
  // The first active identifier must set the figure, since fewest starts at 0 and no count could
  // fall below that.
  if (first || runs < fewest) fewest = runs;
}

}  // namespace

const char *class_word(int class_number) {
  if (class_number < 1 || class_number > run_class_count) class_number = no_class;
  return class_words[static_cast<index>(class_number)].data();
}

const char *kind_word(std::int64_t edit_flag) {
  // The flag is tested before the cast, so a negative value selects the garbage word instead of
  // becoming a huge index.
  const index k = edit_flag == 0 || edit_flag == 1 ? static_cast<index>(edit_flag) : garbage_kind;
  return kind_words[k].data();
}

bool identifier_class_stats::add(const run_steps &run, int class_number) {
  if (class_number < 1 || class_number > run_class_count) return false;
  const index c = static_cast<index>(class_number);

  if (it_part_counts(run, class_number)) {
    step_class_stats &s = it();
    ++s.runs[c];
    add_cpu(run.it_cpu_seconds, s.cpu_sum[c], s.cpu_min[c], s.cpu_max[c], s.cpu_rejected[c]);
  }

  // Also false when the IT part ended abnormally: that stops the run.
  if (!sp_part_counts(run, class_number)) return false;
  step_class_stats &s = sp();
  ++s.runs[c];
  // The IT return code tells how the SP step got its module, also when the
  // IT step did not run in this run.
  switch (run.it_return_code) {
    case 1:
    case 3: ++link_runs[c]; break;
    case 2:
    case 4: ++oldmod_runs[c]; break;
    default: break;
  }
  add_cpu(run.sp_cpu_seconds, s.cpu_sum[c], s.cpu_min[c], s.cpu_max[c], s.cpu_rejected[c]);
  return true;
}

void identifier_class_stats::finish() {
  for (step_class_stats &s : steps) {
    s.runs_total = 0;
    s.cpu_total = 0.0;
    for (index c = 1; c <= run_class_count; ++c) {
      finish_minimum(s.cpu_min[c]);
      s.cpu_avg[c] = average(s.cpu_sum[c], s.runs[c], s.cpu_rejected[c]);
    }
    // Totals in class order, so that the rounding of the CPU sums is fixed.
    for (index c = 1; c <= run_class_count; ++c) {
      s.runs_total += s.runs[c];
      s.cpu_total += s.cpu_sum[c];
    }
  }
  link_runs_total = oldmod_runs_total = 0;
  for (index c = 1; c <= run_class_count; ++c) {
    link_runs_total += link_runs[c];
    oldmod_runs_total += oldmod_runs[c];
  }
}

void grand_class_stats::merge(const identifier_class_stats &s) {
  for (index c = 1; c <= run_class_count; ++c) {
    if (s.it().runs[c] != 0 || s.sp().runs[c] != 0) {
      const bool first = active_identifiers[c] == 0;
      ++active_identifiers[c];
      for (index k = 0; k < run_step_count; ++k) {
        const step_class_stats &from = s.steps[k];
        grand_step_stats &to = steps[k];
        take_extremes(from.runs[c], first, to.most_runs[c], to.fewest_runs[c]);
        if (from.cpu_min[c] < to.cpu_min[c]) to.cpu_min[c] = from.cpu_min[c];
        if (from.cpu_max[c] > to.cpu_max[c]) to.cpu_max[c] = from.cpu_max[c];
        to.cpu_sum[c] += from.cpu_sum[c];
      }
    }
    for (index k = 0; k < run_step_count; ++k) {
      steps[k].runs[c] += s.steps[k].runs[c];
      steps[k].cpu_rejected[c] += s.steps[k].cpu_rejected[c];
    }
    link_runs[c] += s.link_runs[c];
    oldmod_runs[c] += s.oldmod_runs[c];
  }
  for (index k = 0; k < run_step_count; ++k) {
    steps[k].runs_total += s.steps[k].runs_total;
    steps[k].cpu_total += s.steps[k].cpu_total;
  }
  link_runs_total += s.link_runs_total;
  oldmod_runs_total += s.oldmod_runs_total;
}

void grand_class_stats::finish(std::int64_t id_count) {
  for (grand_step_stats &s : steps) {
    for (index c = 1; c <= run_class_count; ++c) {
      if (id_count > 0) s.avg_runs[c] = s.runs[c] / id_count;
      s.cpu_avg[c] = average(s.cpu_sum[c], s.runs[c], s.cpu_rejected[c]);
      finish_minimum(s.cpu_min[c]);
    }
  }
}

}  // namespace zacc::stats
