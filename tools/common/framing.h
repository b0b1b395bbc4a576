// Framing of the accounting file: a Fortran unformatted sequential file.
//
// Each record is one or more subrecords; a subrecord is a 4-byte
// little-endian signed length L, L payload bytes, and the length again.
// A record longer than the largest subrecord is split: the leading marker
// of every subrecord but the last is negative (more follows), and the
// trailing marker of every subrecord but the first is negative (continues
// an earlier one). A record that fits is one subrecord with both markers
// positive; an empty record is the two markers 0.
#ifndef ZACC_TOOLS_COMMON_FRAMING_H
#define ZACC_TOOLS_COMMON_FRAMING_H

#include <cstddef>
#include <cstdint>

namespace zacc::tools {

inline constexpr std::size_t marker_size = 4;
// The largest subrecord the usual Fortran runtime writes.
inline constexpr std::int64_t default_max_subrecord = 2147483639;

inline std::int32_t load_marker(const unsigned char *p) {
  const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 |
                          static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(u);
}

inline void store_marker(std::int32_t v, unsigned char *p) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
  p[2] = static_cast<unsigned char>(u >> 16);
  p[3] = static_cast<unsigned char>(u >> 24);
}

}  // namespace zacc::tools

#endif
