// Text words, the accounting record's and the reports' form of text: four
// characters followed by four blanks in each 8-byte word. A text field of k
// words holds 4k characters, blank-padded on the right.
//
// The compile-time forms build the fixed words of tables and layouts; the
// run-time forms encode and decode the fields of records and names.
#ifndef ZACC_FORMAT_TEXT_WORDS_H
#define ZACC_FORMAT_TEXT_WORDS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zacc::format {

inline constexpr std::size_t text_word_size = 8;
inline constexpr std::size_t text_word_chars = 4;

// A text field of `Words` words as bytes in record order.
template <std::size_t Words>
using text_words = std::array<char, Words * text_word_size>;

// `text` in `Words` words, blank-padded and cut to fit.
template <std::size_t Words>
constexpr text_words<Words> make_text_words(std::string_view text) {
  text_words<Words> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t word = i / text_word_size, at = i % text_word_size;
    const std::size_t ch = word * text_word_chars + at;
    out[i] = at < text_word_chars && ch < text.size() ? text[ch] : ' ';
  }
  return out;
}

// Row i of the result holds texts[i].
template <std::size_t Words, std::size_t N>
constexpr std::array<text_words<Words>, N> make_text_table(
    const std::array<std::string_view, N> &texts) {
  std::array<text_words<Words>, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = make_text_words<Words>(texts[i]);
  return out;
}

// Whether every text fits a field of `chars` characters.
template <std::size_t N>
constexpr bool all_fit(const std::array<std::string_view, N> &texts, std::size_t chars) {
  for (std::string_view t : texts)
    if (t.size() > chars) return false;
  return true;
}

// One word as the 64-bit integer a little-endian machine loads from it, so
// that words of a record compare as integers.
constexpr std::uint64_t text_word(std::string_view four) {
  std::uint64_t w = 0;
  for (std::size_t i = text_word_size; i-- > 0;) {
    const char c = i < text_word_chars && i < four.size() ? four[i] : ' ';
    w = (w << 8) | static_cast<unsigned char>(c);
  }
  return w;
}
inline constexpr std::uint64_t blank_word = text_word("");

// Fills `words` (a whole number of words) with `text`, blank-padded and cut
// to fit.
void encode_text(std::string_view text, std::span<unsigned char> words);

// The first four characters of each word, trailing blanks trimmed,
// appended to `out`.
void append_trimmed_text(std::span<const unsigned char> words, std::string &out);
std::string trimmed_text(std::span<const unsigned char> words);

// True when every word is four printable ASCII characters and four blanks,
// so that the trimmed text gives the bytes back exactly.
bool is_plain_text(std::span<const unsigned char> words);

bool is_blank(std::span<const unsigned char> bytes);

}  // namespace zacc::format

#endif
