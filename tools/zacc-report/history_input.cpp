#include "history_input.h"

#include "exit_status.h"

#ifdef ZACC_HISTORY
#include "history_files.h"
#include "history_read.h"
#endif

namespace zacc::report_tool {

#ifdef ZACC_HISTORY

namespace {

class history_input_files final : public history_input {
 public:
  explicit history_input_files(const std::string &target) {
    try {
      const std::unique_ptr<history::database> db = history::open_history(target);
      files_ = std::make_unique<history::history_files>(*db);
    } catch (const history::database_error &e) {
      throw tool_error(e.why() == history::database_error::cause::usage ? exit_status::usage
                                                                        : exit_status::input,
                       e.what());
    }
  }
  const std::vector<std::string> &paths() const { return files_->paths(); }

 private:
  std::unique_ptr<history::history_files> files_;
};

}  // namespace

std::unique_ptr<history_input> read_history(settings &s) {
  if (!s.db) return nullptr;
  auto input = std::make_unique<history_input_files>(*s.db);
  s.accounting_files = input->paths();
  return input;
}

#else

std::unique_ptr<history_input> read_history(settings &s) {
  if (!s.db) return nullptr;
  usage_error(
      "--db: this build of zacc-report has no history database (it needs SQLite and "
      "libpq, which this platform's build lacks)");
}

#endif

}  // namespace zacc::report_tool
