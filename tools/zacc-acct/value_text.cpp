/*
 * Turns numbers, bytes and strings into text at the end of a caller's line, and hex back into
 * bytes. Numbers go through std::to_chars into a stack buffer and are appended only once accepted,
 * so a refused value leaves the line as it was. The two real writers share the test for a missing
 * ".0".
 */
#include "value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zacc::acct {

namespace {

void append_chars(std::string &out, const char *from, const char *to) { out.append(from, to); }

// Infinities and NaNs are refused before this is asked, so 5.0, written as "5", needs the ".0" and
// 1e+20 does not.
bool looks_real(const char *from, const char *to) {
  for (const char *p = from; p != to; ++p) {
    if (*p == '.' || *p == 'e') return true;
  }
  return false;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Whether `text` read as a double and narrowed gives `v` back.
bool reads_back(const char *from, const char *to, float v) {
  double d = 0;
  const auto r = std::from_chars(from, to, d);
  return r.ec == std::errc() && r.ptr == to && same_bits(static_cast<float>(d), v);
}

}  // namespace

void append_integer(std::string &out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  append_chars(out, buf, r.ptr);
}

bool append_real(std::string &out, double v) {
  if (!std::isfinite(v)) return false;
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  append_chars(out, buf, r.ptr);
  if (!looks_real(buf, r.ptr)) out += ".0";
  return true;
}

bool append_single(std::string &out, float v) {
  if (!std::isfinite(v)) return false;
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // The shortest text suits a reader that rounds straight to single. Rounding to double first can
  // land exactly halfway between two singles, and the second rounding may then pick the neighbour.
  if (v != 0.0f && !reads_back(buf, r.ptr, v)) {
    // Nine significant digits always survive the detour through a double.
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
    if (!reads_back(buf, r.ptr, v)) return false;
  }
  append_chars(out, buf, r.ptr);
  if (!looks_real(buf, r.ptr)) out += ".0";
  return true;
}

void append_hex(std::string &out, std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
}

bool parse_hex(std::string_view hex, std::span<unsigned char> out) {
  if (hex.size() != out.size() * 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // A bad digit ends the loop with the bytes before it already stored, so `out` is complete only
  // after true.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(hex[2 * i]);
    const int lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

void append_json_string(std::string &out, std::string_view s) {
  static constexpr char digits[] = "0123456789abcdef";
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      out += "\\u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace zacc::acct
