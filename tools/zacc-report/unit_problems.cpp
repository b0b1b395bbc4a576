#include "unit_problems.h"

#include <cstdio>
#include <map>

#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

// Built on first use, so it does not depend on the initialisation order of other statics.
std::map<std::int32_t, std::string> &causes() {
  static std::map<std::int32_t, std::string> by_unit;
  return by_unit;
}

std::map<std::int32_t, input_end> &input_ends() {
  static std::map<std::int32_t, input_end> by_unit;
  return by_unit;
}

void heard(void *, std::int32_t unit, const char *path, int kind, std::int64_t offset,
           const char *cause) {
  switch (kind) {
    case KVDMS_DAMAGE:
      std::fprintf(stderr, "zacc-report: %s: damaged record frame at byte offset %lld: %s\n", path,
                   static_cast<long long>(offset), cause);
      input_ends()[unit] = {input_end::kind::damaged, offset, cause, path};
      break;
    case KVDMS_INCOMPLETE_LAST:
      std::fprintf(stderr,
                   "zacc-report: %s: incomplete last record at byte offset %lld (a run still "
                   "being written); the reports cover the records before it\n",
                   path, static_cast<long long>(offset));
      input_ends()[unit] = {input_end::kind::incomplete_last_record, offset, {}, path};
      break;
    case KVDMS_SLOWER: std::fprintf(stderr, "zacc-report: note: %s\n", cause); break;
    default: causes()[unit] = cause; break;
  }
}

}  // namespace

void listen_to_unit_problems() { kvdms_set_reporter(&heard, nullptr); }

std::string unit_cause(std::int32_t unit, const char *otherwise) {
  const auto it = causes().find(unit);
  return it != causes().end() ? it->second : otherwise;
}

input_end input_end_of(std::int32_t unit) {
  // `find` rather than `[]`, so that asking about a unit without problems adds no entry.
  const auto it = input_ends().find(unit);
  return it != input_ends().end() ? it->second : input_end{};
}

}  // namespace zacc::report_tool
