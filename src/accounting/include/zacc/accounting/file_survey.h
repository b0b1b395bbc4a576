// The survey of an accounting file: which identifiers of one kind it holds,
// with how many runs each, and which dates it covers. Records are taken as
// the library's scan takes them: each fills only the fields that lie wholly
// inside it and leaves the others as earlier records left them; only full
// records (record_kind 1) name identifiers and dates, since a short record's
// bytes in those places are not what they seem. An identifier is its first
// `name_words` words, the others blank; a blank one, or any with
// `name_words` 0, is "**BLANK*", as the library compares them.
//
// One definition for every tool: zacc-report takes its default identifiers
// and file period from it, zacc-acct ids lists it.
#ifndef ZACC_ACCOUNTING_FILE_SURVEY_H
#define ZACC_ACCOUNTING_FILE_SURVEY_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zacc::accounting {

using survey_date = std::array<std::int64_t, 3>;  // month, day, year

// An identifier as the library's identifier table holds it: 8 text words,
// bytes in record order, so that comparing names sorts them by text.
using identifier_name = std::array<unsigned char, 64>;

struct survey_request {
  std::int64_t id_kind = 2;  // 1 to 5
  std::int64_t name_words = 2;
  // Date keys of the report period; either 0: every record is inside.
  std::int64_t from_key = 0;
  std::int64_t to_key = 0;
  bool want_identifiers = true;
  // When not empty, only the identifiers whose first `name_words` words
  // are those of one of these are counted: the survey of a few listed
  // identifiers, which spares each record the lookup among all the file's.
  std::vector<identifier_name> only = {};
};

struct surveyed_identifier {
  identifier_name name;
  std::uint64_t runs = 0;  // full records inside the report period
};

struct survey_result {
  // Sorted by name.
  std::vector<surveyed_identifier> identifiers;
  // Earliest and latest date of a full record, by date key, whatever the
  // report period.
  std::optional<survey_date> first;
  std::optional<survey_date> last;
  // Of a survey over threads: those asked for that could not be started
  // (their ranges were walked by the others).
  std::size_t threads_not_started = 0;
};

// The survey of a whole file held in memory (a mapping that stays valid
// while the call runs): its frames are walked in place, reading only the
// fields the survey needs, over up to `threads` threads. The file is cut
// into ranges whose first frames are found by their markers, and each range
// is checked to start where the walk of the range before it ends. The same
// result as taking every record in order; nullopt when the walk meets a
// frame that is not a sound record (damage, a record being written) or the
// ranges do not meet, for the caller to read the file as usual. Threads
// that cannot be started leave their ranges to the others; throws
// std::bad_alloc (from whichever thread ran out), after every thread ended.
std::optional<survey_result> survey_file_bytes(const survey_request &request,
                                               const unsigned char *file, std::size_t size,
                                               int threads);

class file_survey {
 public:
  explicit file_survey(const survey_request &request);
  ~file_survey();
  file_survey(const file_survey &) = delete;
  file_survey &operator=(const file_survey &) = delete;

  // The next record of the file, in file order; `bytes` need stay valid
  // only for the call.
  void take(const unsigned char *bytes, std::int64_t length);
  survey_result finish();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace zacc::accounting

#endif
