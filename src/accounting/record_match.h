// The tests that pick a record for an identifier: the report period, the
// comparison name with its blank rule, the match on whole words and the
// project-ID rule for the first record of the period.
#ifndef ZACC_ACCOUNTING_RECORD_MATCH_H
#define ZACC_ACCOUNTING_RECORD_MATCH_H

#include <array>
#include <cstdint>
#include <cstring>

#include "accounting/record_buffer.h"
#include "zacc/format/date_key.h"
#include "zacc/format/identifier_kinds.h"
#include "zacc/format/text_words.h"

namespace zacc::accounting {

inline constexpr std::size_t name_word_count = 8;
using name_words_t = std::array<std::uint64_t, name_word_count>;

inline constexpr std::uint64_t blank_name_word_1 = text_word(blank_identifier.substr(0, 4));
inline constexpr std::uint64_t blank_name_word_2 = text_word(blank_identifier.substr(4, 4));

inline std::int64_t record_date_key(const record_buffer &buffer) {
  return date_key(buffer.integer(f_run_month), buffer.integer(f_run_day),
                  buffer.integer(f_run_year));
}

// No test when either key is 0; both ends are inside.
constexpr bool inside_period(std::int64_t key, std::int64_t lower, std::int64_t upper) {
  return lower == 0 || upper == 0 || (key >= lower && key <= upper);
}

// Number of name words that are actually compared and copied: the caller's
// count, held to the 8 words a name has.
constexpr std::size_t compared_words(std::int64_t name_words) {
  return name_words <= 0 ? 0 : name_words > 8 ? 8 : static_cast<std::size_t>(name_words);
}

// The first `name_words` words of the kind's identifier field (an ID kind
// outside 1 to 5 has none: its records read as blank), with a blank
// identifier, or a count of 0 or less, reading "**BLANK*". Words beyond
// `name_words` are blank.
inline name_words_t comparison_name(const record_buffer &buffer, std::int64_t id_kind,
                                    std::int64_t name_words) {
  name_words_t name;
  name.fill(blank_word);
  const std::size_t n = compared_words(name_words);
  if (is_identifier_kind(id_kind) && n > 0)
    std::memcpy(name.data(), buffer.field_bytes(identifier_kind_of(id_kind).field), n * 8);
  bool blank = true;
  for (std::size_t i = 0; i < n; ++i) blank = blank && name[i] == blank_word;
  if (blank) {
    name[0] = blank_name_word_1;
    name[1] = blank_name_word_2;
  }
  return name;
}

// Words 1 to `name_words` equal, all 8 bytes. A count of 0 matches every
// record, a negative count none, and so does a count above 8 (only 8 words
// can be equal).
inline bool names_match(const name_words_t &compared, const std::int64_t *name,
                        std::int64_t name_words) {
  if (name_words < 0 || name_words > static_cast<std::int64_t>(name_word_count)) return false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(name_words); ++i) {
    std::uint64_t w;
    std::memcpy(&w, name + i, sizeof w);
    if (w != compared[i]) return false;
  }
  return true;
}

// The first record of the period never counts for the blank project ID.
constexpr bool dropped_by_project_rule(std::int64_t id_kind, std::int64_t window_count,
                                       const name_words_t &compared) {
  return id_kind == project_id_kind && window_count == 1 && compared[0] == blank_name_word_1;
}

}  // namespace zacc::accounting

#endif
