/*
 * Finds the candidate closest to a mistyped name. nearest_name() first looks for the same text in
 * other case, then ranks the candidates by edit_distance(), which gives up early once the limit is
 * out of reach.
 */
#include "common/nearest_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <numeric>

namespace zacc::tools {

namespace {

bool same_letter(char x, char y) {
  // tolower() is undefined for negative values, which a plain char may hold.
  return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_letter);
}

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t longer = std::max(a.size(), b.size());
  // Each missing character costs at least one insertion, so the difference in length is a lower
  // bound.
  if (longer - std::min(a.size(), b.size()) > limit) return limit + 1;
  // One row of the distance table at a time, on the stack for the short
  // names of identifiers and options: the survey may offer many.
  std::array<std::size_t, 72> stack_row;
  std::vector<std::size_t> heap_row;
  // The row needs b.size() + 1 entries: 71 characters still fit the stack, 72 do not.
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
      // The entry just overwritten is the diagonal neighbour of the next column.
      diagonal = above;
      smallest = std::min(smallest, row[j]);
    }
    // Later rows never fall below this row's smallest entry.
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
    // Strictly less, so the earlier candidate wins a tie and limit + 1 is never accepted.
    if (d < best_distance) {
      best_distance = d;
      best = std::string(c);
    }
  }
  return best;
}

}  // namespace zacc::tools
