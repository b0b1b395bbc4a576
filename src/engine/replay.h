// An identifier's pass in the batch engine: only its own records, by the
// bytes or positions the plan collected, through the same scan steps as a
// sequential pass.
#ifndef ZACC_ENGINE_REPLAY_H
#define ZACC_ENGINE_REPLAY_H

#include <span>

#include "accounting/accounting_channel.h"
#include "accounting/pass_meter.h"
#include "accounting/record_buffer.h"
#include "accounting/scan.h"
#include "engine/batch_plan.h"

namespace zacc::engine {

// Between the scan's begin and end; every entry counts on the meter. A
// record that can no longer be sought or read is left out.
void replay(accounting::identifier_scan &scan, std::span<const match_entry> entries,
            accounting::accounting_channel &channel, accounting::record_buffer &buffer,
            accounting::pass_meter &meter);

}  // namespace zacc::engine

#endif
