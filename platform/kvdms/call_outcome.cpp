// How the last library call ended, kept in storage of its own: a call may
// end because memory ran out.
#include <cstddef>
#include <cstring>

#include "problems.h"
#include "zacc/kvdms.h"

namespace {

struct outcome_slot {
  int outcome = -1;
  char directory[1024] = {};
  char cause[256] = {};
};
outcome_slot last;

template <std::size_t N>
void copy_text(char (&to)[N], const char *from) {
  std::size_t n = from != nullptr ? ::strnlen(from, N - 1) : 0;
  if (n > 0) std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

extern "C" {

int kvdms_note_call_outcome(int outcome, const char *directory, const char *cause) {
  last.outcome = outcome;
  copy_text(last.directory, directory);
  copy_text(last.cause, cause);
  if (outcome == KVDMS_CALL_COMPLETE) return 0;
  return zacc::kvdms::report_call_failure(outcome, last.directory, last.cause) ? 1 : 0;
}

int kvdms_last_call_outcome(const char **directory, const char **cause) {
  if (directory != nullptr) *directory = last.directory;
  if (cause != nullptr) *cause = last.cause;
  return last.outcome;
}
}
