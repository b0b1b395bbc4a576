// --db: the records of a history database read in place of accounting
// files, each file it has records of written out again (history_files),
// so that everything after the input (the survey, the periods, the
// library's pass, every output) is the tool's usual path.
#ifndef ZACC_REPORT_HISTORY_INPUT_H
#define ZACC_REPORT_HISTORY_INPUT_H

#include <memory>

#include "settings.h"

namespace zacc::report_tool {

class history_input {
 public:
  virtual ~history_input() = default;
};

// With --db in `s`: reads the history and puts its files in place of
// s.accounting_files; what it returns keeps them until the run ends.
// Without --db: null. Throws a tool_error: usage for a target that is
// none (or a build without the history), input for a database that
// cannot be read as a history.
std::unique_ptr<history_input> read_history(settings &s);

}  // namespace zacc::report_tool

#endif
