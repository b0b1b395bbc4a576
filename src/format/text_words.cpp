/*
 * Stores characters in fixed-size words, each with text_word_chars characters first and blanks
 * after them, and turns such words back into strings. The two checks test for that same form, so
 * the padding blanks matter as much as the characters.
 */
#include "zacc/format/text_words.h"

#include <algorithm>
#include <cstring>

namespace zacc::format {

void encode_text(std::string_view text, std::span<unsigned char> words) {
  // This fill supplies the padding and any words the text doesn't reach; text beyond the last word
  // is dropped.
  std::memset(words.data(), ' ', words.size());
  for (std::size_t w = 0; w * text_word_size < words.size(); ++w) {
    const std::size_t from = w * text_word_chars;
    if (from >= text.size()) break;
    const std::size_t n = std::min(text_word_chars, text.size() - from);
    std::memcpy(words.data() + w * text_word_size, text.data() + from, n);
  }
}

void append_trimmed_text(std::span<const unsigned char> words, std::string &out) {
  const std::size_t start = out.size();
  for (std::size_t at = 0; at + text_word_size <= words.size(); at += text_word_size)
    out.append(reinterpret_cast<const char *>(words.data() + at), text_word_chars);
  // Trimming stops at start, so blanks already in out survive even when the words are all blank.
  std::size_t end = out.size();
  while (end > start && out[end - 1] == ' ') --end;
  out.resize(end);
}

std::string trimmed_text(std::span<const unsigned char> words) {
  std::string out;
  append_trimmed_text(words, out);
  return out;
}

bool is_plain_text(std::span<const unsigned char> words) {
  // The span must hold whole words, since each pass reads text_word_size bytes; an empty span
  // passes.
  for (std::size_t at = 0; at < words.size(); at += text_word_size) {
    for (std::size_t i = 0; i < text_word_chars; ++i) {
      const unsigned char c = words[at + i];
      if (c < 0x20 || c > 0x7e) return false;
    }
    for (std::size_t i = text_word_chars; i < text_word_size; ++i)
      if (words[at + i] != ' ') return false;
  }
  return true;
}

bool is_blank(std::span<const unsigned char> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c == ' '; });
}

}  // namespace zacc::format
