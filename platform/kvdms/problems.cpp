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

void report_problem(std::int32_t unit, const std::string &path, std::int64_t offset,
                    const std::string &cause) {
  if (reporter.call != nullptr) {
    reporter.call(reporter.context, unit, path.c_str(), offset, cause.c_str());
    return;
  }
  // A host that does not listen still hears of damage, which ends its
  // reports early; write failures it learns from the unit's status.
  if (offset >= 0)
    std::fprintf(stderr, "kvdms: %s: damaged record frame at byte offset %lld: %s\n", path.c_str(),
                 static_cast<long long>(offset), cause.c_str());
}

std::string system_cause(int err) { return err != 0 ? std::strerror(err) : "input/output error"; }

}  // namespace zacc::kvdms

extern "C" void kvdms_set_reporter(kvdms_reporter call, void *context) {
  reporter = {call, context};
}
