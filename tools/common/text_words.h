// Text words of the accounting record: four characters and four blanks.
#ifndef ZACC_TOOLS_COMMON_TEXT_WORDS_H
#define ZACC_TOOLS_COMMON_TEXT_WORDS_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zacc::tools {

inline constexpr std::size_t text_word_size = 8;
inline constexpr std::size_t text_word_chars = 4;

// Fills `words` (a whole number of words) with `s`, four characters per
// word, blank padded and cut to fit.
void encode_text(std::string_view s, std::span<unsigned char> words);

// True when every word is four printable ASCII characters and four blanks,
// so that the trimmed text gives back the bytes exactly.
bool is_plain_text(std::span<const unsigned char> words);

// The first four characters of each word with trailing blanks trimmed.
// Appends to `out`.
void append_trimmed_text(std::span<const unsigned char> words, std::string &out);

bool is_blank(std::span<const unsigned char> words);

}  // namespace zacc::tools

#endif
