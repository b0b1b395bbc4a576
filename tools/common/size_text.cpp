#include "common/size_text.h"

#include <array>
#include <cstdio>

namespace zacc::tools {

namespace {

constexpr std::array<char, 4> units{'K', 'M', 'G', 'T'};

}  // namespace

std::optional<std::uint64_t> parse_size(std::string_view text) {
  std::uint64_t n = 0;
  std::size_t at = 0;
  constexpr std::uint64_t most = (std::uint64_t{1} << 63) - 1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (n > (most - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  if (at == 0) return std::nullopt;
  std::string_view unit = text.substr(at);
  int shift = 0;
  if (!unit.empty()) {
    const char u =
        unit[0] >= 'a' && unit[0] <= 'z' ? static_cast<char>(unit[0] - 'a' + 'A') : unit[0];
    std::size_t k = 0;
    while (k < units.size() && units[k] != u) ++k;
    if (k == units.size()) return std::nullopt;
    shift = 10 * static_cast<int>(k + 1);
    unit.remove_prefix(1);
    if (unit != "" && unit != "B" && unit != "iB") return std::nullopt;
  }
  if (n == 0 || n > (most >> shift)) return std::nullopt;
  return n << shift;
}

std::string size_text(std::uint64_t bytes) {
  std::string text = std::to_string(bytes) + " bytes";
  int k = -1;
  double value = static_cast<double>(bytes);
  while (k + 1 < static_cast<int>(units.size()) && value >= 1024) {
    value /= 1024;
    ++k;
  }
  if (k < 0) return text;
  char shown[32];
  std::snprintf(
      shown, sizeof shown,
      value == static_cast<double>(static_cast<std::uint64_t>(value)) ? "%.0f %ciB" : "%.1f %ciB",
      value, units[static_cast<std::size_t>(k)]);
  return text + " (" + shown + ")";
}

}  // namespace zacc::tools
