#include "input_limit.h"

#include "zacc/kvdms.h"

namespace zacc::kvdms {

namespace {

std::size_t chosen = 0;

// Where the system does not say: what a small machine has.
constexpr std::size_t fallback_physical_memory = std::size_t{4} << 30;

}  // namespace

std::size_t input_limit() {
  if (chosen != 0) return chosen;
  const std::size_t physical = physical_memory();
  return (physical != 0 ? physical : fallback_physical_memory) / 2;
}

void set_input_limit(std::size_t bytes) { chosen = bytes; }

}  // namespace zacc::kvdms

extern "C" {

void kvdms_set_input_limit(int64_t bytes) {
  zacc::kvdms::set_input_limit(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
}

int64_t kvdms_input_limit(void) { return static_cast<int64_t>(zacc::kvdms::input_limit()); }

}  // extern "C"
