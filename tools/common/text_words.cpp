/*
 * Converts between running text and eight-byte words that carry four characters each, and tests
 * such words. The loops step by whole words, so a span must be a multiple of eight bytes long.
 */
#include "common/text_words.h"

#include <algorithm>
#include <cstring>

namespace zacc::tools {

void encode_text(std::string_view s, std::span<unsigned char> words) {
  std::memset(words.data(), ' ', words.size());
  for (std::size_t w = 0; w * text_word_size < words.size(); ++w) {
    const std::size_t from = w * text_word_chars;
    // Leaves the remaining words blank, and keeps s.size() - from below from wrapping round.
    // "ABCDEF" in two words becomes ABCD, four blanks, EF, six blanks.
    if (from >= s.size()) break;
    const std::size_t n = std::min(text_word_chars, s.size() - from);
    std::memcpy(words.data() + w * text_word_size, s.data() + from, n);
  }
}

bool is_plain_text(std::span<const unsigned char> words) {
  for (std::size_t at = 0; at < words.size(); at += text_word_size) {
    for (std::size_t i = 0; i < text_word_chars; ++i) {
      const unsigned char c = words[at + i];
      if (c < 0x20 || c > 0x7e) return false;
    }
    for (std::size_t i = text_word_chars; i < text_word_size; ++i) {
      if (words[at + i] != ' ') return false;
    }
  }
  return true;
}

void append_trimmed_text(std::span<const unsigned char> words, std::string &out) {
  // Trimming stops here, so blanks that the caller already had at the end of out survive.
  const std::size_t start = out.size();
  for (std::size_t at = 0; at < words.size(); at += text_word_size) {
    out.append(reinterpret_cast<const char *>(words.data() + at), text_word_chars);
  }
  std::size_t end = out.size();
  while (end > start && out[end - 1] == ' ') --end;
  out.resize(end);
}

bool is_blank(std::span<const unsigned char> words) {
  return std::all_of(words.begin(), words.end(), [](unsigned char c) { return c == ' '; });
}

}  // namespace zacc::tools
