// The four text outputs on their units, each an atomic_output: a report
// replaces its target only when the run has written it completely, so a
// failed run never leaves a cut-short report under the final name. Devices
// are written directly; standard output gets the text once it is complete.
#ifndef ZACC_REPORT_OUTPUTS_H
#define ZACC_REPORT_OUTPUTS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_output.h"
#include "common/os.h"
#include "report_kinds.h"

namespace zacc::report_tool {

namespace os = tools::os;
using tools::output_mode;

struct output_unit {
  std::int32_t unit = 0;
  std::string name;                  // as the command line gave it, for messages
  tools::output_place place;         // what the report replaces or writes to
  std::vector<std::size_t> reports;  // indexes into report_kinds
  tools::atomic_output output;
  bool open = false;
  bool discards = false;  // the unit of the reports nobody asked for
};

class output_set {
 public:
  // Outputs naming the same file (however spelled) share one unit, numbered
  // from `first_unit`; the reports not `wanted` share one unit that
  // discards their lines. Refuses a path naming the accounting file (usage
  // error) and one that cannot be a report, such as a directory (output
  // error).
  output_set(const std::array<std::string, report_kind_count> &paths,
             const std::array<bool, report_kind_count> &wanted, const os::file_identity &accounting,
             std::int32_t first_unit);
  ~output_set() {
    close();
    discard();
  }
  output_set(const output_set &) = delete;
  output_set &operator=(const output_set &) = delete;

  const std::vector<output_unit> &units() const { return units_; }
  std::int32_t unit_of(std::size_t report) const { return units_[unit_index_[report]].unit; }

  // Creates `directory` when given, and opens every unit, as `rules` allow.
  // Throws an output tool_error, leaving nothing behind (the directories it
  // made are removed).
  void open(const std::optional<std::string> &directory, const tools::output_rules &rules);
  // Closes every open unit; one message for each that failed.
  std::vector<std::string> close();
  // Readies every report to be moved into place (see atomic_output), done
  // for every output of the run before the first commit; one message for
  // each failure.
  std::vector<std::string> ready();
  // Moves the finished reports into place; one message for each failure.
  std::vector<std::string> commit();
  // Removes what is left of the temporary files, and the directory open()
  // made when nothing else is in it.
  void discard();

 private:
  void open_unit(output_unit &u);

  std::vector<output_unit> units_;
  std::array<std::size_t, report_kind_count> unit_index_{};
  tools::output_rules rules_;
  std::vector<os::made_directory> made_;
};

}  // namespace zacc::report_tool

#endif
