#include "engine/call_outcome.h"

#include <new>

namespace zacc::engine {

call_outcome outcome_of_current_exception() noexcept {
  call_outcome o;
  try {
    throw;
  } catch (const temporary_file_error &e) {
    o.end = call_end::temporary_file_failed;
    o.directory.assign(e.directory());
    o.cause.assign(e.cause());
  } catch (const std::bad_alloc &) {
    o.end = call_end::out_of_memory;
    o.cause.assign("out of memory");
  } catch (const std::exception &e) {
    o.end = call_end::internal_error;
    o.cause.assign(e.what());
  } catch (...) {
    o.end = call_end::internal_error;
    o.cause.assign("an unexpected failure");
  }
  return o;
}

}  // namespace zacc::engine
