// Problems found on units, told to the host's reporter as they happen (see
// kvdms_set_reporter), or, for damage, printed when the host has none.
#ifndef ZACC_PLATFORM_KVDMS_PROBLEMS_H
#define ZACC_PLATFORM_KVDMS_PROBLEMS_H

#include <cstdint>
#include <exception>
#include <new>
#include <string>

namespace zacc::kvdms {

// `kind` is one of KVDMS_DAMAGE, KVDMS_INCOMPLETE_LAST, KVDMS_FAILURE;
// `offset` the byte offset of the frame, or -1 for a failure.
void report_problem(std::int32_t unit, const std::string &path, int kind, std::int64_t offset,
                    const std::string &cause);

// A library call that ended early, told to the reporter; false without one.
// Allocates nothing.
bool report_call_failure(int outcome, const char *directory, const char *cause) noexcept;

// Told to the reporter as a KVDMS_FAILURE when there is one; for failures
// inside kvdms such as no memory. Allocates nothing.
void report_failure(std::int32_t unit, const char *path, const char *cause) noexcept;

// What entry `f` returns; when it throws, the reporter is told
// (KVDMS_FAILURE on `unit`) and `failed` is returned instead, so that no
// exception leaves an entry into a host.
template <class R, class F>
R guarded(std::int32_t unit, R failed, F &&f) noexcept {
  try {
    return f();
  } catch (const std::bad_alloc &) {
    report_failure(unit, "", "out of memory");
  } catch (const std::exception &e) {
    report_failure(unit, "", e.what());
  } catch (...) {
    report_failure(unit, "", "an unexpected failure");
  }
  return failed;
}

// The system's words for the error number `err`.
std::string system_cause(int err);

}  // namespace zacc::kvdms

#endif
