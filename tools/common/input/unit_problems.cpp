#include "common/input/unit_problems.h"

#include <cstdio>
#include <map>
#include <set>

#include "zacc/kvdms.h"

namespace zacc::tools {

namespace {

std::map<std::int32_t, std::string> &causes() {
  static std::map<std::int32_t, std::string> by_unit;
  return by_unit;
}

std::map<std::int32_t, input_end> &input_ends() {
  static std::map<std::int32_t, input_end> by_unit;
  return by_unit;
}

std::map<std::int32_t, std::string> &stops() {
  static std::map<std::int32_t, std::string> by_unit;
  return by_unit;
}

// Units whose reading stopped because kvdms itself failed.
std::set<std::int32_t> &failed_in_itself() {
  static std::set<std::int32_t> units;
  return units;
}

std::optional<input_end_voice> &voice_heard() {
  static std::optional<input_end_voice> voice;
  return voice;
}

void keep(std::int32_t unit, const char *path, int kind, std::int64_t offset, const char *cause) {
  switch (kind) {
    case KVDMS_DAMAGE: input_ends()[unit] = {input_end::kind::damaged, offset, cause, path}; break;
    case KVDMS_INCOMPLETE_LAST:
      input_ends()[unit] = {input_end::kind::incomplete_last_record, offset, {}, path};
      break;
    case KVDMS_INPUT_LIMIT:
    case KVDMS_INPUT_FAILED: {
      std::string said = cause;
      if (kind == KVDMS_INPUT_LIMIT)
        said += std::string(" (") + input_limit_option + " changes it)";
      causes()[unit] = said;
      // At an open, the open's failure says it; later the reading stopped.
      if (offset >= 0) stops()[unit] = std::string(path) + ": " + said;
      return;
    }
    case KVDMS_SLOWER:
      // A library call took a slower way: said as a note, in the tool's name.
      if (voice_heard())
        std::fprintf(stderr, "%s: note: %s\n", voice_heard()->program.c_str(), cause);
      return;
    case KVDMS_FAILURE:
      // kvdms itself failed (no memory, ...): a read that gave up on it
      // ended the input early, so whatever asks how the input ended hears
      // that it stopped, never that it ended.
      causes()[unit] = cause;
      stops()[unit] = cause;
      failed_in_itself().insert(unit);
      return;
    case KVDMS_CALL_FAILED: return;  // the call's outcome is asked for after it
    case KVDMS_DROPPED: return;      // listed by the tool once the input is closed
    default: causes()[unit] = cause; return;
  }
  if (voice_heard())
    std::fprintf(stderr, "%s\n", input_end_line(*voice_heard(), input_ends()[unit]).c_str());
}

// Called by kvdms, which is C to its hosts: nothing may unwind out of it.
void heard(void *, std::int32_t unit, const char *path, int kind, std::int64_t offset,
           const char *cause) noexcept {
  try {
    keep(unit, path, kind, offset, cause);
  } catch (...) {
    // No memory to keep it: the unit's status still tells a failure.
  }
}

}  // namespace

void listen_to_unit_problems(std::optional<input_end_voice> voice) {
  voice_heard() = std::move(voice);
  kvdms_set_reporter(&heard, nullptr);
}

void forget_unit_problems(std::int32_t unit) {
  causes().erase(unit);
  input_ends().erase(unit);
  stops().erase(unit);
  failed_in_itself().erase(unit);
}

std::string input_end_line(const input_end_voice &voice, const input_end &end) {
  const std::string where = voice.program + ": " + end.file + ": ";
  const std::string at = " at byte offset " + std::to_string(end.offset);
  switch (end.end) {
    case input_end::kind::damaged: return where + "damaged record frame" + at + ": " + end.cause;
    case input_end::kind::incomplete_last_record:
      return where + "incomplete last record" + at + " (a run still being written); " +
             voice.covered;
    case input_end::kind::end_of_file: break;
  }
  return {};
}

std::string input_stopped(std::int32_t unit) {
  const auto it = stops().find(unit);
  return it != stops().end() ? it->second : std::string();
}

exit_status input_stop_status(std::int32_t unit) {
  return failed_in_itself().count(unit) != 0 ? exit_status::internal : exit_status::input;
}

std::string unit_cause(std::int32_t unit, const char *otherwise) {
  const auto it = causes().find(unit);
  return it != causes().end() ? it->second : otherwise;
}

input_end input_end_of(std::int32_t unit) {
  const auto it = input_ends().find(unit);
  return it != input_ends().end() ? it->second : input_end{};
}

}  // namespace zacc::tools
