#include "accounting_unit.h"

#include <utility>

#include "common/atomic_output.h"
#include "common/input_kind.h"
#include "exit_status.h"

namespace zacc::report_tool {

namespace os = tools::os;

namespace {

constexpr const char *standard_input_path = "-";

// An output that would replace or write to one of the accounting files.
void refuse_outputs_over(const settings &s,
                         const std::vector<std::pair<std::string, os::file_identity>> &inputs) {
  // output_paths and wanted run in parallel, so one index serves both; an output that is not
  // wanted cannot clash.
  for (std::size_t r = 0; r < s.output_paths.size(); ++r) {
    if (!s.wanted[r]) continue;
    const std::string &name = s.output_paths[r];
    std::string error;
    const auto place = tools::place_output(name, error);
    if (!place || !place->identity) continue;  // the outputs say what is wrong with it
    for (const auto &input : inputs) {
      if (*place->identity != input.second) continue;
      if (place->mode == tools::output_mode::standard_output)
        usage_error("standard output is the accounting file " + input.first);
      // The accounting file is named again only if that tells the user more: output "./a" over
      // input "a" ends in "is the accounting file a", while output "a" over input "a" ends after
      // "file".
      const std::string which = input.first == tools::input_name(standard_input_path)
                                    ? " on " + input.first
                                : input.first == name ? std::string()
                                                      : " " + input.first;
      usage_error(name + ": is the accounting file" + which);
    }
  }
}

}  // namespace

os::file_identity check_accounting_files(const settings &s) {
  const auto seen = tools::check_accounting_paths(s.accounting_files);
  refuse_outputs_over(s, seen);
  if (!seen.empty()) return seen.front().second;
  // Only a pipe: no output can be it.
  os::file_identity none;
  none.device = none.inode = static_cast<std::uint64_t>(-1);
  return none;
}

}  // namespace zacc::report_tool
