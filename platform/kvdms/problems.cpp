#include "problems.h"

#include <cstdio>
#include <cstring>

#include "zacc/kvdms.h"

namespace {

struct reporter_slot {
  kvdms_reporter call = nullptr;
  void *context = nullptr;
};
reporter_slot reporter;

}  // namespace

namespace zacc::kvdms {

void report_problem(std::int32_t unit, const std::string &path, int kind, std::int64_t offset,
                    const std::string &cause) {
  if (reporter.call != nullptr) {
    reporter.call(reporter.context, unit, path.c_str(), kind, offset, cause.c_str());
    return;
  }
  // A host that does not listen still hears where its file ended early;
  // write failures it learns from the unit's status.
  if (kind == KVDMS_DAMAGE)
    std::fprintf(stderr, "kvdms: %s: damaged record frame at byte offset %lld: %s\n", path.c_str(),
                 static_cast<long long>(offset), cause.c_str());
  else if (kind == KVDMS_DROPPED)
    std::fprintf(stderr,
                 "kvdms: %s: damaged record frame at byte offset %lld: %s; read on past it\n",
                 path.c_str(), static_cast<long long>(offset), cause.c_str());
  else if (kind == KVDMS_INCOMPLETE_LAST)
    std::fprintf(stderr, "kvdms: %s: incomplete last record at byte offset %lld\n", path.c_str(),
                 static_cast<long long>(offset));
  else if (kind == KVDMS_SLOWER)
    std::fprintf(stderr, "kvdms: %s: slower: %s\n", path.c_str(), cause.c_str());
}

bool report_call_failure(int outcome, const char *directory, const char *cause) noexcept {
  if (reporter.call == nullptr) return false;
  reporter.call(reporter.context, 0, directory, KVDMS_CALL_FAILED, outcome, cause);
  return true;
}

void report_failure(std::int32_t unit, const char *path, const char *cause) noexcept {
  if (reporter.call != nullptr)
    reporter.call(reporter.context, unit, path, KVDMS_FAILURE, -1, cause);
}

std::string system_cause(int err) { return err != 0 ? std::strerror(err) : "input/output error"; }

}  // namespace zacc::kvdms

extern "C" void kvdms_set_reporter(kvdms_reporter call, void *context) {
  reporter = {call, context};
}
