#include "identifier_rows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <numeric>

#include "common/nearest_name.h"
#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

using tools::nearest_name;
using tools::suggestion_distance;

id_row row_of_text(std::string_view name) {
  const std::string text(name);
  std::int64_t words[row_words];
  // The length is passed in characters, not bytes: 8 words of four characters make 32, which
  // occupy the 64 bytes of a row.
  const std::int64_t chars = row_words * format::text_word_chars;
  s2hol(text.c_str(), words, &chars);
  id_row row;
  std::memcpy(row.data(), words, row.size());
  return row;
}

std::string text_of_row(const id_row &row) {
  std::string text;
  format::append_trimmed_text(row, text);
  return text;
}

namespace {

// Rows that share their compared words lie together in sorted order.
auto compared_before(std::int64_t name_words) {
  const std::size_t compared = static_cast<std::size_t>(name_words) * word_bytes;
  return [compared](const id_row &a, const id_row &b) {
    return std::memcmp(a.data(), b.data(), compared) < 0;
  };
}

}  // namespace

bool every_listed_found(const std::vector<std::string> &listed, const std::vector<id_row> &found,
                        std::int64_t name_words) {
  const auto before = compared_before(name_words);
  return std::all_of(listed.begin(), listed.end(), [&](const std::string &name) {
    return std::binary_search(found.begin(), found.end(), row_of_text(name), before);
  });
}

std::vector<std::string> unmatched_identifier_warnings(const std::vector<std::string> &listed,
                                                       const std::vector<id_row> &found,
                                                       std::int64_t name_words,
                                                       std::string_view kind,
                                                       std::string_view scope) {
  const std::size_t compared = static_cast<std::size_t>(name_words) * word_bytes;
  const auto before = compared_before(name_words);
  std::vector<std::string> found_texts;
  std::vector<std::string_view> candidates;
  std::vector<std::string> warnings;
  for (const std::string &name : listed) {
    if (std::binary_search(found.begin(), found.end(), row_of_text(name), before)) continue;
    if (found_texts.empty() && !found.empty()) {
      // Formed once, and only when some identifier has no record.
      for (const id_row &row : found) found_texts.push_back(text_of_row(row));
      candidates.assign(found_texts.begin(), found_texts.end());
    }
    id_row own = row_of_text(name);
    std::memset(own.data() + compared, ' ', own.size() - compared);
    std::string warning =
        "no record of " + std::string(kind) + " \"" + name + "\" " + std::string(scope);
    const std::string compared_text = text_of_row(own);
    if (const auto near =
            nearest_name(compared_text, candidates, suggestion_distance(compared_text.size())))
      warning += "; did you mean \"" + *near + "\"?";
    warnings.push_back(std::move(warning));
  }
  return warnings;
}

}  // namespace zacc::report_tool
