// Text that reaches a terminal: bytes that would act there instead of
// showing (the C0 controls, DEL and the C1 controls, as bytes that are not
// UTF-8 or as UTF-8 U+0080 to U+009F), and bytes that are not well-formed
// UTF-8, are written as \xNN. The one rule for every writer to a terminal:
// kvdms's report units and the tools' own tables.
#ifndef ZACC_FORMAT_TERMINAL_TEXT_H
#define ZACC_FORMAT_TERMINAL_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace zacc::format {

// The length of the harmless character at `p` (printable ASCII, or a
// well-formed UTF-8 sequence that is not a C1 control); 0 when the byte at
// `p` must be escaped. `n` (at least 1) bytes are readable.
inline std::size_t terminal_safe_length(const unsigned char *p, std::size_t n) {
  const unsigned char c = p[0];
  if (c >= 0x20 && c < 0x7f) return 1;
  if (c < 0xc2 || c > 0xf4) return 0;
  const std::size_t length = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  if (length > n) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((p[k] & 0xc0) != 0x80) return 0;
  if (c == 0xc2 && p[1] < 0xa0) return 0;   // C1 control
  if (c == 0xe0 && p[1] < 0xa0) return 0;   // overlong
  if (c == 0xed && p[1] >= 0xa0) return 0;  // surrogate
  if (c == 0xf0 && p[1] < 0x90) return 0;   // overlong
  if (c == 0xf4 && p[1] >= 0x90) return 0;  // past U+10FFFF
  return length;
}

// The escape of a byte that terminal_safe_length refuses.
inline void append_terminal_escape(std::string &out, unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '\\';
  out += 'x';
  out += hex[c >> 4];
  out += hex[c & 0xf];
}

// `text` as a terminal may be given it.
inline std::string terminal_text(std::string_view text) {
  std::string out;
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = terminal_safe_length(p + at, text.size() - at);
    if (length == 0) {
      append_terminal_escape(out, p[at]);
      ++at;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace zacc::format

#endif
