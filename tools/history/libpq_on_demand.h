// The PostgreSQL client library is loaded when a history in PostgreSQL is
// first spoken to (libpq_on_demand.cpp).
#ifndef ZACC_HISTORY_LIBPQ_ON_DEMAND_H
#define ZACC_HISTORY_LIBPQ_ON_DEMAND_H

namespace zacc::history {

// Why the library cannot be loaded (one line, ending in a newline), or
// null when it is loaded. Loads it at the first call.
const char *libpq_load_failure() noexcept;

}  // namespace zacc::history

#endif
