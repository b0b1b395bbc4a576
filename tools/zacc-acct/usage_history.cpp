#include "usage_history.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "tool_error.h"
#include "zacc/format/identifier_kinds.h"

#ifdef ZACC_HAS_HISTORY
#include "database.h"
#include "history_read.h"
#include "history_selection.h"
#endif

namespace zacc::acct {

#ifdef ZACC_HAS_HISTORY

namespace {

// The streamed records as the usage pass takes them.
class history_feed final : public usage::record_feed {
 public:
  explicit history_feed(history::streamed_records &rows) : rows_(rows) {}
  bool next(std::span<const unsigned char> &record) override { return rows_.next(record); }

 private:
  history::streamed_records &rows_;
};

class selected_history final : public usage_history {
 public:
  explicit selected_history(const usage_options &o) {
    asked_.from = o.from;
    asked_.to = o.to;
    asked_.filters = o.filters;
    asked_.project_rule =
        std::find(o.kinds.begin(), o.kinds.end(), format::project_id_kind) != o.kinds.end();
    guarded([&] { db_ = history::open_history(o.db); });
  }

  // The rows straight from the database into the pass while they come in
  // file order (the usual case); else they are framed in memory, put in
  // order, and walked in place.
  usage::result tally(const usage::request &asked) const override {
    usage::result out;
    guarded([&] {
      {
        history::streamed_records rows(*db_, asked_);
        if (rows.streams()) {
          history_feed feed(rows);
          out = usage::tally_feed(feed, asked);
          if (!rows.out_of_order()) return;
        }
      }
      const history::selected_records records(*db_, asked_);
      // Frames made here are sound and meet: the walk gives up only when
      // it is asked to stop, which this request never asks.
      std::optional<usage::result> found = usage::tally_bytes(records.bytes(), asked);
      if (!found) throw tool_error(exit_internal, "the history's records could not be walked");
      out = std::move(*found);
    });
    return out;
  }

 private:
  template <class F>
  static void guarded(F &&f) {
    try {
      f();
    } catch (const history::database_error &e) {
      throw tool_error(e.why() == history::database_error::cause::usage ? exit_usage : exit_input,
                       e.what());
    }
  }

  history::selection_request asked_;
  std::unique_ptr<history::database> db_;
};

}  // namespace

std::unique_ptr<usage_history> read_usage_history(const usage_options &o) {
  if (o.db.empty()) return nullptr;
  return std::make_unique<selected_history>(o);
}

#else

std::unique_ptr<usage_history> read_usage_history(const usage_options &o) {
  if (o.db.empty()) return nullptr;
  throw tool_error(exit_usage,
                   "--db: this build of zacc-acct has no history database (it needs SQLite and "
                   "libpq, which this platform's build lacks)");
}

#endif

}  // namespace zacc::acct
