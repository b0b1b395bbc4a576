// Text fields built at compile time: four characters and four blanks to an
// 8-byte word, blank-padded, as the reports print them.
#ifndef ZACC_REPORTS_TEXT_WORDS_H
#define ZACC_REPORTS_TEXT_WORDS_H

#include <array>
#include <cstddef>
#include <string_view>

namespace zacc::reports {

template <std::size_t Words>
struct text_field {
  std::array<char, Words * 8> words{};
  constexpr explicit text_field(std::string_view text) {
    for (std::size_t i = 0; i < Words * 8; ++i) {
      const std::size_t word = i / 8, at = i % 8, ch = word * 4 + at;
      words[i] = at < 4 && ch < text.size() ? text[ch] : ' ';
    }
  }
};

}  // namespace zacc::reports

#endif
