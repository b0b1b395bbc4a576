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
  if (!is_accepted_cpu(x)) {
    ++rejected;
    return;
  }
  sum += x;
  if (x < minimum) minimum = x;
  if (x > maximum) maximum = x;
}

inline double average(double sum, std::int64_t runs, std::int64_t rejected) {
  const std::int64_t accepted = runs - rejected;
  return accepted > 0 ? sum / static_cast<double>(accepted) : 0.0;
}

inline void finish_minimum(double &minimum) {
  if (minimum == empty_cpu_minimum) minimum = 0.0;
}

// Most/fewest per identifier over the identifiers active in the class.
inline void take_extremes(std::int64_t runs, bool first, std::int64_t &most, std::int64_t &fewest) {
  if (runs > most) most = runs;
  if (first || runs < fewest) fewest = runs;
}

}  // namespace

const char *class_word(int class_number) {
  if (class_number < 1 || class_number > run_class_count) class_number = no_class;
  return class_words[static_cast<index>(class_number)].data();
}

const char *kind_word(std::int64_t edit_flag) {
  const index k = edit_flag == 0 || edit_flag == 1 ? static_cast<index>(edit_flag) : garbage_kind;
  return kind_words[k].data();
}

bool identifier_class_stats::add(const run_steps &run, int class_number) {
  if (class_number < 1 || class_number > run_class_count) return false;
  const index c = static_cast<index>(class_number);

  if (run.it_ran != 0) {
    if (run.it_return_code == abnormal_return_code) return false;
    ++it_runs[c];
    add_cpu(run.it_cpu_seconds, it_cpu_sum[c], it_cpu_min[c], it_cpu_max[c], it_cpu_rejected[c]);
  }

  if (!sp_part_counts(run, class_number)) return false;
  ++sp_runs[c];
  // The IT return code tells how the SP step got its module, also when the
  // IT step did not run in this run.
  switch (run.it_return_code) {
    case 1:
    case 3: ++link_runs[c]; break;
    case 2:
    case 4: ++oldmod_runs[c]; break;
    default: break;
  }
  add_cpu(run.sp_cpu_seconds, sp_cpu_sum[c], sp_cpu_min[c], sp_cpu_max[c], sp_cpu_rejected[c]);
  return true;
}

void identifier_class_stats::finish() {
  it_runs_total = sp_runs_total = link_runs_total = oldmod_runs_total = 0;
  it_cpu_total = sp_cpu_total = 0.0;
  for (index c = 1; c <= run_class_count; ++c) {
    finish_minimum(it_cpu_min[c]);
    finish_minimum(sp_cpu_min[c]);
    it_cpu_avg[c] = average(it_cpu_sum[c], it_runs[c], it_cpu_rejected[c]);
    sp_cpu_avg[c] = average(sp_cpu_sum[c], sp_runs[c], sp_cpu_rejected[c]);
  }
  // Totals in class order, so that the rounding of the CPU sums is fixed.
  for (index c = 1; c <= run_class_count; ++c) {
    it_runs_total += it_runs[c];
    sp_runs_total += sp_runs[c];
    link_runs_total += link_runs[c];
    oldmod_runs_total += oldmod_runs[c];
    it_cpu_total += it_cpu_sum[c];
    sp_cpu_total += sp_cpu_sum[c];
  }
}

void grand_class_stats::merge(const identifier_class_stats &s) {
  for (index c = 1; c <= run_class_count; ++c) {
    if (s.it_runs[c] != 0 || s.sp_runs[c] != 0) {
      const bool first = active_identifiers[c] == 0;
      ++active_identifiers[c];
      take_extremes(s.it_runs[c], first, most_it_runs[c], fewest_it_runs[c]);
      take_extremes(s.sp_runs[c], first, most_sp_runs[c], fewest_sp_runs[c]);
      if (s.it_cpu_min[c] < grand_it_cpu_min[c]) grand_it_cpu_min[c] = s.it_cpu_min[c];
      if (s.sp_cpu_min[c] < grand_sp_cpu_min[c]) grand_sp_cpu_min[c] = s.sp_cpu_min[c];
      if (s.it_cpu_max[c] > grand_it_cpu_max[c]) grand_it_cpu_max[c] = s.it_cpu_max[c];
      if (s.sp_cpu_max[c] > grand_sp_cpu_max[c]) grand_sp_cpu_max[c] = s.sp_cpu_max[c];
      grand_it_cpu_sum[c] += s.it_cpu_sum[c];
      grand_sp_cpu_sum[c] += s.sp_cpu_sum[c];
    }
    grand_it_runs[c] += s.it_runs[c];
    grand_sp_runs[c] += s.sp_runs[c];
    grand_link_runs[c] += s.link_runs[c];
    grand_oldmod_runs[c] += s.oldmod_runs[c];
    grand_it_cpu_rejected[c] += s.it_cpu_rejected[c];
    grand_sp_cpu_rejected[c] += s.sp_cpu_rejected[c];
  }
  grand_it_runs_total += s.it_runs_total;
  grand_sp_runs_total += s.sp_runs_total;
  grand_link_runs_total += s.link_runs_total;
  grand_oldmod_runs_total += s.oldmod_runs_total;
  grand_it_cpu_total += s.it_cpu_total;
  grand_sp_cpu_total += s.sp_cpu_total;
}

void grand_class_stats::finish(std::int64_t id_count) {
  for (index c = 1; c <= run_class_count; ++c) {
    if (id_count > 0) {
      avg_it_runs[c] = grand_it_runs[c] / id_count;
      avg_sp_runs[c] = grand_sp_runs[c] / id_count;
    }
    grand_it_cpu_avg[c] = average(grand_it_cpu_sum[c], grand_it_runs[c], grand_it_cpu_rejected[c]);
    grand_sp_cpu_avg[c] = average(grand_sp_cpu_sum[c], grand_sp_runs[c], grand_sp_cpu_rejected[c]);
    finish_minimum(grand_it_cpu_min[c]);
    finish_minimum(grand_sp_cpu_min[c]);
  }
}

}  // namespace zacc::stats
