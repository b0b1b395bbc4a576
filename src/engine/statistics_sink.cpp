/*
 * Adds a full run to the identifier's classes first, since that result decides whether its
 * characteristics and resources are added too, and stores the final counts.
 */
#include "engine/statistics_sink.h"

namespace zacc::engine {

void statistics_sink::full_run(const accounting::run_event &run) {
  if (id_.classes.add(run.steps, run.class_number)) {
    id_.characteristics.add(run.characteristics);
    id_.resources.add(run.resource_usage, run.resource_units);
  }
  next_.full_run(run);
}

void statistics_sink::identifier_ends(const accounting::match_counts &counts) {
  id_.counts = counts;
  next_.identifier_ends(counts);
}

}  // namespace zacc::engine
