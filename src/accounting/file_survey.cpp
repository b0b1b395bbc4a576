/*
 * Gathers a survey from records handed over one at a time and turns the running tally into a
 * result with sorted identifiers. file_survey holds the request, record buffer and tally together;
 * take feeds them, and finish reads the tally without resetting it.
 */
#include "zacc/accounting/file_survey.h"

#include <algorithm>
#include <cstring>

#include "accounting/file_survey_state.h"

namespace zacc::accounting {

survey_result survey_tally::result(const survey_request &) const {
  survey_result result;
  // With nothing seen, `first` and `last` keep their defaults.
  if (seen_) {
    result.first = first_;
    result.last = last_;
  }
  result.identifiers.reserve(runs_.size());
  runs_.for_each([&](const name_words_t &name, std::uint64_t runs) {
    surveyed_identifier id{};
    std::memcpy(id.name.data(), name.data(), id.name.size());
    id.runs = runs;
    result.identifiers.push_back(id);
  });
  // Sorting by name makes the output independent of the order in which the tally visits its
  // entries.
  std::sort(
      result.identifiers.begin(), result.identifiers.end(),
      [](const surveyed_identifier &a, const surveyed_identifier &b) { return a.name < b.name; });
  return result;
}

struct file_survey::state {
  survey_request request;
  record_buffer buffer;
  survey_tally tally;
};

file_survey::file_survey(const survey_request &request) : state_(std::make_unique<state>()) {
  state_->request = request;
}

// Defined here because destroying the unique_ptr needs the complete `state` type.
file_survey::~file_survey() = default;

void file_survey::take(const unsigned char *bytes, std::int64_t length) {
  state &s = *state_;
  // Not stable: the buffer copies what it needs, since the bytes go away.
  s.tally.take(s.request, s.buffer, {bytes, length, false});
}

survey_result file_survey::finish() { return state_->tally.result(state_->request); }

}  // namespace zacc::accounting
