// What the survey gathers from records taken in file order: the earliest and
// latest dates of full records and the runs of each identifier. Tallies of
// consecutive stretches of a file merge, in file order, into the tally of
// the whole.
#ifndef ZACC_ACCOUNTING_FILE_SURVEY_STATE_H
#define ZACC_ACCOUNTING_FILE_SURVEY_STATE_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "accounting/record_buffer.h"
#include "accounting/record_match.h"
#include "zacc/accounting/file_survey.h"

namespace zacc::accounting {

// Runs by identifier, looked up once per record: open addressing over the
// eight words, which a file of a few hundred identifiers keeps in cache.
class name_counts {
 public:
  void add(const name_words_t &name, std::uint64_t runs) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    slot &s = find(name);
    if (s.runs == 0) {
      s.name = name;
      ++used_;
    }
    s.runs += runs;
  }
  template <class F>
  void for_each(F f) const {
    for (const slot &s : slots_)
      if (s.runs != 0) f(s.name, s.runs);
  }
  std::size_t size() const { return used_; }

 private:
  struct slot {
    name_words_t name;
    std::uint64_t runs = 0;  // 0: free (an identifier counted is never at 0)
  };
  static std::size_t hash(const name_words_t &name) {
    std::uint64_t h = 0;
    for (std::uint64_t w : name) h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  slot &find(const name_words_t &name) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash(name) & mask;; at = (at + 1) & mask)
      if (slots_[at].runs == 0 || slots_[at].name == name) return slots_[at];
  }
  void grow() {
    std::vector<slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    for (const slot &s : old)
      if (s.runs != 0) find(s.name) = s;
  }

  std::vector<slot> slots_;
  std::size_t used_ = 0;
};

class survey_tally {
 public:
  // The next record, read into `buffer` by the fill rule.
  void take(const survey_request &request, record_buffer &buffer, const record_view &record) {
    buffer.read_full(record);
    if (buffer.integer(f_record_kind) != full_record_kind) return;
    const std::int64_t key = record_date_key(buffer);
    if (!seen_ || key < first_key_) {
      first_key_ = key;
      first_ = {buffer.integer(f_run_month), buffer.integer(f_run_day), buffer.integer(f_run_year)};
    }
    if (!seen_ || key > last_key_) {
      last_key_ = key;
      last_ = {buffer.integer(f_run_month), buffer.integer(f_run_day), buffer.integer(f_run_year)};
    }
    seen_ = true;
    if (!request.want_identifiers || !inside_period(key, request.from_key, request.to_key)) return;
    const name_words_t name = comparison_name(buffer, request.id_kind, request.name_words);
    if (!request.only.empty() && !among(request, name)) return;
    runs_.add(name, 1);
  }

  // The tally of the stretch that follows this one's.
  void merge(const survey_tally &later) {
    if (later.seen_) {
      if (!seen_ || later.first_key_ < first_key_) {
        first_key_ = later.first_key_;
        first_ = later.first_;
      }
      if (!seen_ || later.last_key_ > last_key_) {
        last_key_ = later.last_key_;
        last_ = later.last_;
      }
      seen_ = true;
    }
    later.runs_.for_each(
        [&](const name_words_t &name, std::uint64_t runs) { runs_.add(name, runs); });
  }

  survey_result result(const survey_request &request) const;

 private:
  static bool among(const survey_request &request, const name_words_t &name) {
    const std::size_t bytes = compared_words(request.name_words) * sizeof name[0];
    for (const identifier_name &listed : request.only)
      if (std::memcmp(listed.data(), name.data(), bytes) == 0) return true;
    return false;
  }

  name_counts runs_;
  bool seen_ = false;
  std::int64_t first_key_ = 0, last_key_ = 0;
  survey_date first_{}, last_{};
};

}  // namespace zacc::accounting

#endif
