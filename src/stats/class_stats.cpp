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
  if (class_number < 1 || class_number > run_class_count) class_number = 0;
  return class_words[static_cast<index>(class_number)].data();
}

const char *kind_word(std::int64_t edit_flag) {
  const index k = edit_flag == 0 || edit_flag == 1 ? static_cast<index>(edit_flag) : garbage_kind;
  return kind_words[k].data();
}

void reset_grand_class_stats(grand_class_stats &g) { g = grand_class_stats{}; }

void begin_identifier_class_stats(identifier_class_stats &s) { s = identifier_class_stats{}; }

bool account_run(identifier_class_stats &s, const run_steps &run, int class_number,
                 std::int64_t &abnormal_count) {
  if (class_number < 1 || class_number > run_class_count) return false;
  const index c = static_cast<index>(class_number);

  if (run.it_ran != 0) {
    if (run.it_return_code == abnormal_return_code) {
      ++abnormal_count;
      return false;
    }
    ++s.it_runs[c];
    add_cpu(run.it_cpu_seconds, s.it_cpu_sum[c], s.it_cpu_min[c], s.it_cpu_max[c],
            s.it_cpu_rejected[c]);
  }

  if (run.sp_ran == 0) return false;
  if (run.sp_return_code == abnormal_return_code) {
    ++abnormal_count;
    return false;
  }
  ++s.sp_runs[c];
  // The IT return code tells how the SP step got its module, also when the
  // IT step did not run in this run.
  switch (run.it_return_code) {
    case 1:
    case 3: ++s.link_runs[c]; break;
    case 2:
    case 4: ++s.oldmod_runs[c]; break;
    default: break;
  }
  add_cpu(run.sp_cpu_seconds, s.sp_cpu_sum[c], s.sp_cpu_min[c], s.sp_cpu_max[c],
          s.sp_cpu_rejected[c]);
  return true;
}

void finish_identifier_class_stats(identifier_class_stats &s, grand_class_stats &g) {
  s.it_runs_total = s.sp_runs_total = s.link_runs_total = s.oldmod_runs_total = 0;
  s.it_cpu_total = s.sp_cpu_total = 0.0;
  for (index c = 1; c <= run_class_count; ++c) {
    finish_minimum(s.it_cpu_min[c]);
    finish_minimum(s.sp_cpu_min[c]);
    s.it_cpu_avg[c] = average(s.it_cpu_sum[c], s.it_runs[c], s.it_cpu_rejected[c]);
    s.sp_cpu_avg[c] = average(s.sp_cpu_sum[c], s.sp_runs[c], s.sp_cpu_rejected[c]);
    g.grand_it_cpu_rejected[c] += s.it_cpu_rejected[c];
    g.grand_sp_cpu_rejected[c] += s.sp_cpu_rejected[c];
  }
  // Totals in class order, so that the rounding of the CPU sums is fixed.
  for (index c = 1; c <= run_class_count; ++c) {
    s.it_runs_total += s.it_runs[c];
    s.sp_runs_total += s.sp_runs[c];
    s.link_runs_total += s.link_runs[c];
    s.oldmod_runs_total += s.oldmod_runs[c];
    s.it_cpu_total += s.it_cpu_sum[c];
    s.sp_cpu_total += s.sp_cpu_sum[c];
  }
}

void merge_identifier_class_stats(const identifier_class_stats &s, grand_class_stats &g) {
  for (index c = 1; c <= run_class_count; ++c) {
    if (s.it_runs[c] != 0 || s.sp_runs[c] != 0) {
      const bool first = g.active_identifiers[c] == 0;
      ++g.active_identifiers[c];
      take_extremes(s.it_runs[c], first, g.most_it_runs[c], g.fewest_it_runs[c]);
      take_extremes(s.sp_runs[c], first, g.most_sp_runs[c], g.fewest_sp_runs[c]);
      if (s.it_cpu_min[c] < g.grand_it_cpu_min[c]) g.grand_it_cpu_min[c] = s.it_cpu_min[c];
      if (s.sp_cpu_min[c] < g.grand_sp_cpu_min[c]) g.grand_sp_cpu_min[c] = s.sp_cpu_min[c];
      if (s.it_cpu_max[c] > g.grand_it_cpu_max[c]) g.grand_it_cpu_max[c] = s.it_cpu_max[c];
      if (s.sp_cpu_max[c] > g.grand_sp_cpu_max[c]) g.grand_sp_cpu_max[c] = s.sp_cpu_max[c];
      g.grand_it_cpu_sum[c] += s.it_cpu_sum[c];
      g.grand_sp_cpu_sum[c] += s.sp_cpu_sum[c];
    }
    g.grand_it_runs[c] += s.it_runs[c];
    g.grand_sp_runs[c] += s.sp_runs[c];
    g.grand_link_runs[c] += s.link_runs[c];
    g.grand_oldmod_runs[c] += s.oldmod_runs[c];
  }
  g.grand_it_runs_total += s.it_runs_total;
  g.grand_sp_runs_total += s.sp_runs_total;
  g.grand_link_runs_total += s.link_runs_total;
  g.grand_oldmod_runs_total += s.oldmod_runs_total;
  g.grand_it_cpu_total += s.it_cpu_total;
  g.grand_sp_cpu_total += s.sp_cpu_total;
}

void finish_grand_class_stats(grand_class_stats &g, std::int64_t id_count) {
  for (index c = 1; c <= run_class_count; ++c) {
    if (id_count > 0) {
      g.avg_it_runs[c] = g.grand_it_runs[c] / id_count;
      g.avg_sp_runs[c] = g.grand_sp_runs[c] / id_count;
    }
    g.grand_it_cpu_avg[c] =
        average(g.grand_it_cpu_sum[c], g.grand_it_runs[c], g.grand_it_cpu_rejected[c]);
    g.grand_sp_cpu_avg[c] =
        average(g.grand_sp_cpu_sum[c], g.grand_sp_runs[c], g.grand_sp_cpu_rejected[c]);
    finish_minimum(g.grand_it_cpu_min[c]);
    finish_minimum(g.grand_sp_cpu_min[c]);
  }
}

}  // namespace zacc::stats
