#include "identifier_rows.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <numeric>

#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

bool same_letter(char x, char y) {
  return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

}  // namespace

id_row row_of_text(std::string_view name) {
  const std::string text(name);
  std::int64_t words[row_words];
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

std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t longer = std::max(a.size(), b.size());
  if (longer - std::min(a.size(), b.size()) > limit) return limit + 1;
  // One row of the distance table at a time, on the stack for the short
  // names of identifiers and options: the survey may offer many.
  std::array<std::size_t, 72> stack_row;
  std::vector<std::size_t> heap_row;
  if (b.size() >= stack_row.size()) heap_row.resize(b.size() + 1);
  std::size_t *row = heap_row.empty() ? stack_row.data() : heap_row.data();
  std::iota(row, row + b.size() + 1, std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t smallest = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {above + 1, row[j - 1] + 1, diagonal + (same_letter(a[i - 1], b[j - 1]) ? 0 : 1)});
      diagonal = above;
      smallest = std::min(smallest, row[j]);
    }
    if (smallest > limit) return limit + 1;
  }
  return std::min(row[b.size()], limit + 1);
}

std::optional<std::string> nearest_name(std::string_view name,
                                        const std::vector<std::string_view> &candidates,
                                        std::size_t limit) {
  for (std::string_view c : candidates)
    if (same_ignoring_case(name, c)) return std::string(c);
  std::optional<std::string> best;
  std::size_t best_distance = limit + 1;
  for (std::string_view c : candidates) {
    const std::size_t d = edit_distance(name, c, limit);
    if (d < best_distance) {
      best_distance = d;
      best = std::string(c);
    }
  }
  return best;
}

std::vector<std::string> unmatched_identifier_warnings(const std::vector<std::string> &listed,
                                                       const std::vector<id_row> &found,
                                                       std::int64_t name_words,
                                                       std::string_view kind,
                                                       std::string_view scope) {
  const std::size_t compared = static_cast<std::size_t>(name_words) * word_bytes;
  // Rows that share their compared words lie together in sorted order.
  const auto before = [compared](const id_row &a, const id_row &b) {
    return std::memcmp(a.data(), b.data(), compared) < 0;
  };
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
