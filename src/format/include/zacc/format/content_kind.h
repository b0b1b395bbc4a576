// What the first bytes of a file say it holds: a compressed stream, known
// by its magic bytes, or text. The host stand-in reads the compressions it
// supports by this table; the tools tell what a file that is not an
// accounting file looks like from it.
#ifndef ZACC_FORMAT_CONTENT_KIND_H
#define ZACC_FORMAT_CONTENT_KIND_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zacc::format {

enum class compression : std::uint8_t { none, gzip, zstd, xz, bzip2, zip, lz4, seven_zip, lzip };

// A compressed stream starts with `magic`, each byte compared under the
// byte of `mask` at the same place (no mask: compared whole).
struct compression_magic {
  compression kind;
  std::string_view name;  // as messages give it
  std::string_view magic;
  std::string_view mask = {};
};

// The bytes of a string literal, NULs included, without the closing NUL.
template <std::size_t N>
constexpr std::string_view literal_bytes(const char (&s)[N]) {
  return {s, N - 1};
}

// clang-format off
inline constexpr std::array<compression_magic, 9> compression_magics{{
    // deflate, the only method gzip defines
    {compression::gzip, "gzip", literal_bytes("\x1f\x8b\x08")},
    {compression::zstd, "zstd", literal_bytes("\x28\xb5\x2f\xfd")},
    // a skippable frame, which a zstd stream may start with
    {compression::zstd, "zstd", literal_bytes("\x50\x2a\x4d\x18"), literal_bytes("\xf0\xff\xff\xff")},
    {compression::xz, "xz", literal_bytes("\xfd" "7zXZ\x00")},
    // "BZh" and the block size digit
    {compression::bzip2, "bzip2", literal_bytes("BZh0"), literal_bytes("\xff\xff\xff\xf0")},
    {compression::zip, "zip", literal_bytes("PK\x03\x04")},
    {compression::lz4, "lz4", literal_bytes("\x04\x22\x4d\x18")},
    {compression::seven_zip, "7z", literal_bytes("7z\xbc\xaf\x27\x1c")},
    {compression::lzip, "lzip", literal_bytes("LZIP")},
}};
// clang-format on

constexpr bool masks_fit_magics() {
  for (const compression_magic &m : compression_magics)
    if (m.magic.empty() || (!m.mask.empty() && m.mask.size() != m.magic.size())) return false;
  return true;
}
static_assert(masks_fit_magics());

// The compression whose magic `head` starts with, or nullptr.
constexpr const compression_magic *compression_of(std::span<const unsigned char> head) {
  for (const compression_magic &m : compression_magics) {
    if (head.size() < m.magic.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < m.magic.size() && match; ++i) {
      const auto mask = static_cast<unsigned char>(m.mask.empty() ? 0xff : m.mask[i]);
      match = (head[i] & mask) == static_cast<unsigned char>(m.magic[i]);
    }
    if (match) return &m;
  }
  return nullptr;
}

// The name of a compression as messages give it.
constexpr std::string_view compression_name(compression c) {
  for (const compression_magic &m : compression_magics)
    if (m.kind == c) return m.name;
  return "none";
}

// How many leading bytes of a file guess_content looks at.
inline constexpr std::size_t content_head_size = 512;

enum class content_look : std::uint8_t {
  unknown,     // nothing easy to tell (an image, random bytes)
  compressed,  // a compressed stream (`compressed` says which)
  text,        // text: printable characters, blanks and line ends
  json_lines,  // text of JSON objects, one a line (as zacc-acct dump writes)
};

struct content_guess {
  content_look look = content_look::unknown;
  const compression_magic *compressed = nullptr;
};

// What the file whose first bytes are `head` (up to content_head_size of
// them) looks like.
constexpr content_guess guess_content(std::span<const unsigned char> head) {
  if (const compression_magic *m = compression_of(head)) return {content_look::compressed, m};
  if (head.empty()) return {};
  // Text: no control characters but blanks and line ends; bytes of 0x80
  // and above may be UTF-8.
  for (unsigned char c : head)
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7f) return {};
  std::size_t at = 0;
  if (head.size() >= 3 && head[0] == 0xef && head[1] == 0xbb && head[2] == 0xbf) at = 3;
  while (at < head.size() &&
         (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
    ++at;
  if (at < head.size() && head[at] == '{') return {content_look::json_lines, nullptr};
  return {content_look::text, nullptr};
}

}  // namespace zacc::format

#endif
