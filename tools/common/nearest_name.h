// The name a person most likely meant: for suggestions after a name that
// matches nothing (an option, a subcommand, an identifier).
#ifndef ZACC_TOOLS_COMMON_NEAREST_NAME_H
#define ZACC_TOOLS_COMMON_NEAREST_NAME_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zacc::tools {

// The number of single-character insertions, deletions and substitutions
// that turn `a` into `b`, letters in either case alike, when it is at most
// `limit`; else limit + 1.
std::size_t edit_distance(std::string_view a, std::string_view b, std::size_t limit);

// The edit distance up to which a name of `length` characters is taken
// for another: none for the shortest names, two at most.
constexpr std::size_t suggestion_distance(std::size_t length) {
  return length / 3 < 2 ? length / 3 : 2;
}

// Of `candidates`, the one `name` was most likely meant to be: the same
// text in other case, else the first at the smallest edit distance of at
// most `limit`; nullopt when none is that close.
std::optional<std::string> nearest_name(std::string_view name,
                                        const std::vector<std::string_view> &candidates,
                                        std::size_t limit);

}  // namespace zacc::tools

#endif
