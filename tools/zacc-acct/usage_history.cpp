#include "usage_history.h"

#include <algorithm>

#include "tool_error.h"
#include "zacc/format/identifier_kinds.h"

#ifdef ZACC_HAS_HISTORY
#include "history_read.h"
#include "history_selection.h"
#endif

namespace zacc::acct {

#ifdef ZACC_HAS_HISTORY

namespace {

class selected_history final : public usage_history {
 public:
  explicit selected_history(const usage_options &o) {
    history::selection_request asked;
    asked.from = o.from;
    asked.to = o.to;
    asked.filters = o.filters;
    asked.project_rule =
        std::find(o.kinds.begin(), o.kinds.end(), format::project_id_kind) != o.kinds.end();
    try {
      const std::unique_ptr<history::database> db = history::open_history(o.db);
      records_ = std::make_unique<history::selected_records>(*db, asked);
    } catch (const history::database_error &e) {
      throw tool_error(e.why() == history::database_error::cause::usage ? exit_usage : exit_input,
                       e.what());
    }
  }
  const std::string &path() const override { return records_->path(); }

 private:
  std::unique_ptr<history::selected_records> records_;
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
