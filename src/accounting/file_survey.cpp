#include "zacc/accounting/file_survey.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "accounting/record_buffer.h"
#include "accounting/record_match.h"

namespace zacc::accounting {

namespace {

// Identifiers are looked up once per record: a hash of the eight words
// instead of a tree walk with a 64-byte compare at each step.
struct name_hash {
  std::size_t operator()(const name_words_t &name) const {
    std::uint64_t h = 0;
    for (std::uint64_t w : name) h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace

struct file_survey::state {
  survey_request request;
  record_buffer buffer;
  std::unordered_map<name_words_t, std::uint64_t, name_hash> runs;
  std::int64_t first_key = 0, last_key = 0;
  survey_result result;
};

file_survey::file_survey(const survey_request &request) : state_(std::make_unique<state>()) {
  state_->request = request;
}

file_survey::~file_survey() = default;

void file_survey::take(const unsigned char *bytes, std::int64_t length) {
  state &s = *state_;
  // Not stable: the buffer copies what it needs, since the bytes go away.
  s.buffer.read_full({bytes, length, false});
  if (s.buffer.integer(f_record_kind) != full_record_kind) return;
  const std::int64_t key = record_date_key(s.buffer);
  const survey_date d{s.buffer.integer(f_run_month), s.buffer.integer(f_run_day),
                      s.buffer.integer(f_run_year)};
  if (!s.result.first) {
    s.result.first = s.result.last = d;
    s.first_key = s.last_key = key;
  } else if (key < s.first_key) {
    s.first_key = key;
    s.result.first = d;
  } else if (key > s.last_key) {
    s.last_key = key;
    s.result.last = d;
  }
  if (!s.request.want_identifiers || !inside_period(key, s.request.from_key, s.request.to_key))
    return;
  ++s.runs[comparison_name(s.buffer, s.request.id_kind, s.request.name_words)];
}

survey_result file_survey::finish() {
  state &s = *state_;
  s.result.identifiers.reserve(s.runs.size());
  for (const auto &[name, runs] : s.runs) {
    surveyed_identifier id{};
    std::memcpy(id.name.data(), name.data(), id.name.size());
    id.runs = runs;
    s.result.identifiers.push_back(id);
  }
  std::sort(
      s.result.identifiers.begin(), s.result.identifiers.end(),
      [](const surveyed_identifier &a, const surveyed_identifier &b) { return a.name < b.name; });
  s.runs.clear();
  return std::move(s.result);
}

}  // namespace zacc::accounting
