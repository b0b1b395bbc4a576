// The call through the data library instead of ZACC_ACTRPT, when the run
// wants the figures: the same arguments and shared-record words, the text
// reports on the same units when they are wanted, in the same pass.
#ifndef ZACC_REPORT_DATA_CALL_H
#define ZACC_REPORT_DATA_CALL_H

#include <functional>
#include <optional>

#include "library_call.h"
#include "zacc/data.h"

namespace zacc::report_tool {

// `text`: the text reports on the units of call.acrcom. `on_run` (may be
// empty) hears every run.
data::report_data perform_with_data(const library_call &call, bool text,
                                    std::function<void(const data::run_row &)> on_run);

// The failure of a data call's outcome; none for a complete call.
std::optional<call_failure> failure_of(const data::call_outcome &outcome);

}  // namespace zacc::report_tool

#endif
