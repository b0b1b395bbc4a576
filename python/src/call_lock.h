// The library's calls share process-wide records and kvdms units (zacc.h):
// the module makes one at a time, whichever Python thread asks.
#ifndef ZACC_PYTHON_CALL_LOCK_H
#define ZACC_PYTHON_CALL_LOCK_H

#include <mutex>

namespace zacc::python {

// Taken with the GIL released, so that a thread waiting for it does not
// hold up the others.
std::mutex &call_lock();

}  // namespace zacc::python

#endif
