// The module's two entries (history_module.h) over the history layer.
#include "history_module.h"

#include <memory>

#include "exit_status.h"
#include "history_files.h"
#include "history_read.h"

namespace {

using zacc::report_tool::history_opened;
namespace history = zacc::history;
namespace tools = zacc::tools;

void fail(history_opened *opened, tools::exit_status status, const std::string &message) noexcept {
  opened->files = nullptr;
  opened->paths.clear();
  opened->status = static_cast<int>(status);
  try {
    opened->message = message;
  } catch (...) {
    opened->message.clear();  // no memory for the message: the status alone
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void zacc_report_open_history(
    const char *target, history_opened *opened) noexcept {
  try {
    const std::unique_ptr<history::database> db = history::open_history(target);
    auto files = std::make_unique<history::history_files>(*db);
    opened->paths = files->paths();
    opened->status = 0;
    opened->files = files.release();
  } catch (const history::database_error &e) {
    fail(opened,
         e.why() == history::database_error::cause::usage ? tools::exit_status::usage
                                                          : tools::exit_status::input,
         e.what());
  } catch (...) {
    const tools::failure f = tools::current_failure();
    fail(opened, f.status, f.message);
  }
}

extern "C" __attribute__((visibility("default"))) void zacc_report_close_history(
    void *files) noexcept {
  delete static_cast<history::history_files *>(files);
}
