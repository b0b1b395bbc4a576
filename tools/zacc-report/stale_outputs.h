// Reports of an earlier run in this run's output directories: files with
// the names this tool gives its outputs that this run did not write (a run
// of --reports summary into the directory of a run of all four). They are
// left as they are and named in a warning, so that nobody takes them for
// this run's.
#ifndef ZACC_REPORT_STALE_OUTPUTS_H
#define ZACC_REPORT_STALE_OUTPUTS_H

#include <string>
#include <vector>

#include "settings.h"

namespace zacc::report_tool {

// The paths of such files, as the messages name them.
std::vector<std::string> stale_outputs(const settings &s);

// The warning naming them; empty when there are none.
std::string stale_outputs_warning(const std::vector<std::string> &paths);

}  // namespace zacc::report_tool

#endif
