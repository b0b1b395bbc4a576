// One call of the report entry: the phases in order, the walk over the
// identifier list, and the per-identifier and summary sections. A call's
// state lives and dies with the call; nothing is kept between calls.
#ifndef ZACC_ENGINE_DRIVER_H
#define ZACC_ENGINE_DRIVER_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "accounting/run_events.h"
#include "engine/call_outcome.h"
#include "engine/call_state.h"
#include "reports/report_context.h"
#include "reports/report_output.h"

namespace zacc::engine {

// The entry's arguments, as read from the host. The arrays are the host's
// and are only read: id_order and id_selected have id_count entries, and
// only the id_names rows of selected entries are read.
struct report_call {
  std::int64_t id_kind = 0;
  const std::int64_t *id_names = nullptr;  // 8 text words per row
  const std::int16_t *id_order = nullptr;  // 1-based rows; null: row i at position i
  std::int64_t name_words = 0;
  std::int64_t id_count = 0;
  reports::date_triple file_first{};
  reports::date_triple file_last{};
  reports::date_triple report_from{};
  reports::date_triple report_to{};
  const std::int64_t *id_selected = nullptr;
};

// What one identifier's pass tells the figures beside the reports when it
// goes to a sink of its own, which a worker thread may feed while other
// identifiers' passes go on.
class identifier_figures_sink : public accounting::run_sink {
 public:
  virtual ~identifier_figures_sink() = default;
};

// A consumer of the figures beside the reports: it hears every event of an
// identifier's pass after the reports, then the identifier's statistics,
// finished as the reports print them, before the call's totals take them in;
// at the end, the call's totals.
// Identifiers come to it in list order either way: by their passes' events
// themselves, or, where it gave a pass a sink of its own, by that sink.
class figures_sink : public accounting::run_sink {
 public:
  virtual void identifier_figures(const identifier_state &id) = 0;
  // A sink of its own for the pass of the identifier at list position
  // `position`; null when this sink must hear that pass itself. A call's
  // passes all get one or none do.
  virtual std::unique_ptr<identifier_figures_sink> pass_sink(std::int64_t position) {
    (void)position;
    return nullptr;
  }
  // The statistics of an identifier whose pass went to `heard`, a sink this
  // one gave.
  virtual void identifier_figures(const identifier_state &id, identifier_figures_sink &heard) {
    (void)heard;
    identifier_figures(id);
  }
  // The call's totals, finished, after the last identifier (also when the
  // text stopped early: then over the identifiers taken in).
  virtual void call_figures(const call_totals &totals) { (void)totals; }

 protected:
  ~figures_sink() = default;
};

// Hears, on the calling thread, a slower way the call took than the one it
// meant to (fewer threads, a pass per identifier), once each, at its end.
class slower_way_observer {
 public:
  virtual void slower(const std::string &cause) = 0;

 protected:
  ~slower_way_observer() = default;
};

// The host's side of a call: its units and header words, where the host
// word of each full record goes, the output, the accounting file, and who
// hears how far the call has got.
struct host_side {
  reports::report_units units;
  reports::header_values header;  // dates are taken from the call
  std::int64_t *host_word_target = nullptr;
  reports::report_output *output = nullptr;  // null: no text reports, only `data`
  figures_sink *data = nullptr;              // may be null: the figures beside the reports
  accounting::accounting_channel *accounting = nullptr;
  accounting::progress_observer *progress = nullptr;  // may be null
  slower_way_observer *slower = nullptr;              // may be null
  // Threads the call may use for identifiers' work; 1 or less: none beyond
  // the calling thread; at most ZACC_MAX_WORKERS (zacc.h) are used.
  int workers = 1;
  // Report lines of the collected identifiers kept in memory before they go
  // to temporary files.
  std::size_t spool_memory = std::size_t{32} << 20;
  // Ranges a file offered in place is walked in (0: a few a thread, by its
  // size).
  std::size_t walk_ranges = 0;
};

// The names-table row of list position `position` (1-based).
inline std::int64_t row_at(const report_call &call, std::int64_t position) {
  return call.id_order ? call.id_order[position - 1] : position;
}

// The name (8 text words) of list position `position`; a row number below 1
// stands for a blank name rather than for storage before the table.
inline std::array<std::int64_t, 8> name_at(const report_call &call, std::int64_t position) {
  std::array<std::int64_t, 8> name;
  const std::int64_t row = row_at(call, position);
  if (row < 1 || call.id_names == nullptr) {
    name.fill(static_cast<std::int64_t>(accounting::blank_word));
    return name;
  }
  std::copy_n(call.id_names + (row - 1) * 8, 8, name.begin());
  return name;
}

// Writes the reports of `call`, and says how the call ended: nothing
// leaves it as an exception, and nothing of a failure is printed (the host
// says it). After a failure the reports are incomplete. Calls on different
// hosts' units and outputs may run at once.
call_outcome run_report(const report_call &call, const host_side &host);

}  // namespace zacc::engine

#endif
