// Sizes in bytes as the tools take and show them: a number with an optional
// binary unit (K, M, G, T, also as KiB, MiB, ...: powers of 1024), as in
// --max-input-size 2G.
#ifndef ZACC_TOOLS_COMMON_SIZE_TEXT_H
#define ZACC_TOOLS_COMMON_SIZE_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zacc::tools {

// The bytes `text` names, or nullopt for anything else (0 and sizes past
// 2^63 - 1 too).
std::optional<std::uint64_t> parse_size(std::string_view text);

// "1048576 bytes (1 MiB)", with the largest unit that leaves a number of at
// least 1, to a tenth.
std::string size_text(std::uint64_t bytes);

}  // namespace zacc::tools

#endif
